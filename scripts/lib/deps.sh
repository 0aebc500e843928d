# Debian packages the build, the tests and the demo need; sourced by scripts/test and scripts/run.
VELUNOR_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev googletest
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsmbclient-dev samba-dev samba samba-vfs-modules smbclient
  libexpat1-dev libcurl4-openssl-dev libxxhash-dev
  clang libclang-rt-14-dev
  libnss-wrapper python3-samba
  wsdd iproute2 procps time
  fonts-noto-cjk xvfb xauth
  xdg-utils qt6-translations-l10n
  dpkg-dev lintian man-db
)

# Installs whatever is missing (as root), or prints the one line to run and fails.
velunor_ensure_packages() {
  local missing=() pkg
  for pkg in "${VELUNOR_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Run as root:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    return 1
  fi
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
  # The packaged smbd/nmbd/wsdd services would hold the ports the tests use.
  local svc
  for svc in smbd nmbd samba-ad-dc wsdd; do
    systemctl disable --now "$svc" >/dev/null 2>&1 || service "$svc" stop >/dev/null 2>&1 || true
  done
}

velunor_build() {
  local type=${1:-RelWithDebInfo}
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
  cmake --build build -j"$(nproc)"
}

# Runs the tests of build/ through ctest; arguments go to ctest.
velunor_ctest() {
  cd build
  ctest --output-on-failure --timeout 900 "$@"
}

# Builds the parallel-copy stress test with a sanitizer ("address" or "thread")
# in build-<sanitizer>/ and runs it against real servers. Samba's own libraries
# are not instrumented; what they leak at exit is theirs.
velunor_sanitizer_stress() {
  local sanitizer=$1 dir=build-$1
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELUNOR_SANITIZE="$sanitizer" \
    -DVELUNOR_BUILD_GUI=OFF >/dev/null
  cmake --build "$dir" -j"$(nproc)" --target test_stress
  # ThreadSanitizer cannot map its shadow memory under full address-space randomisation.
  ASAN_OPTIONS=abort_on_error=1 LSAN_OPTIONS=suppressions="$PWD/scripts/lib/lsan.supp" \
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    setarch "$(uname -m)" -R "$dir/tests/test_stress"
}

# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one for
# VELUNOR_FUZZ_SECONDS (default 30) from its seeds under tests/fuzz/seeds. New
# inputs go to a scratch corpus, so the seeds in the tree stay as they are; a
# crashing input is kept in build-fuzz/ to replay.
velunor_fuzz() {
  local seconds=${VELUNOR_FUZZ_SECONDS:-30} dir=build-fuzz target corpus status=0
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DVELUNOR_FUZZ=ON -DVELUNOR_BUILD_GUI=OFF -DVELUNOR_BUILD_TESTS=OFF >/dev/null
  cmake --build "$dir" -j"$(nproc)" --target velunor_fuzz_targets
  for target in wsd_answer wsd_metadata auth_file host_text; do
    corpus=$(mktemp -d)
    echo "fuzz_$target: $seconds s" >&2
    "$dir/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$dir/" -print_final_stats=1 "$corpus" "tests/fuzz/seeds/$target" \
      >"$dir/fuzz_$target.log" 2>&1 || {
      # Every target still runs: one finding must not hide another's.
      echo "fuzz_$target FAILED:" >&2
      tail -n 40 "$dir/fuzz_$target.log" >&2
      status=1
    }
    rm -rf "$corpus"
  done
  return $status
}

# Builds the Debian package with scripts/package (a Release build of its own in
# build-package/), checks its control fields and file list, runs lintian, then
# unpacks it into a scratch root (nothing is installed into the machine, so a
# failing step leaves nothing behind) and runs the installed velunor and velunor-cli
# from a folder outside the build: --version, and a copy and a verify against the
# test servers (test_cli's InstalledPackage tests, built by the build step).
velunor_package_test() {
  local scratch deb version root cli log
  scratch=$(mktemp -d)
  # shellcheck disable=SC2064
  trap "rm -rf '$scratch'" EXIT
  deb=$(scripts/package "$scratch/out" | tail -n 1)
  version=$(sed -n 's/^project(Velunor VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  [ "$(basename "$deb")" = "velunor_${version}_amd64.deb" ] || { echo "package named $deb" >&2; return 1; }
  velunor_check_package_fields "$deb" "$version"
  velunor_check_package_files "$deb"
  echo "lintian $(basename "$deb"):" >&2
  lintian --fail-on error "$deb" >&2
  # What `apt install ./velunor_*.deb` would do: every dependency can be met.
  apt-get install -s -q "$deb" >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log" >&2; return 1; }
  root=$scratch/root
  dpkg-deb -x "$deb" "$root"
  cli=$root/usr/bin/velunor-cli
  log=$scratch/installed.log
  local tests=$PWD/build/tests/test_cli
  mkdir "$scratch/elsewhere"
  cd "$scratch/elsewhere" || return 1
  # --version needs no display.
  unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
  [ "$("$cli" --version)" = "velunor-cli $version" ] || { echo "velunor-cli --version: wrong" >&2; return 1; }
  [ "$("$root/usr/bin/velunor" --version)" = "velunor $version" ] || { echo "velunor --version: wrong" >&2; return 1; }
  VELUNOR_INSTALLED_ROOT=$root "$tests" --gtest_filter='InstalledPackageTest.*' >"$log" 2>&1 ||
    { cat "$log" >&2; return 1; }
  # A skipped test would pass silently.
  grep -q '^\[  PASSED  \] 2 tests' "$log" && ! grep -q SKIPPED "$log" || { cat "$log" >&2; return 1; }
  echo "package: $(basename "$deb") unpacked into a scratch root; the installed velunor-cli copied and verified" >&2
}

velunor_check_package_fields() {
  local deb=$1 version=$2 field value
  [ "$(dpkg-deb -f "$deb" Package)" = velunor ]
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ]
  [ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ]
  value=$(dpkg-deb -f "$deb" Depends)
  # Computed from the linked libraries, and what the dialogs cannot be shown without.
  for field in libc6 libsmbclient libqt6widgets6 libqt6core6 libcurl4 libexpat1 libxxhash0 qt6-qpa-plugins \
    fonts-noto-cjk; do
    [[ ", $value," == *", $field"[\ ,]* ]] || { echo "Depends lacks $field: $value" >&2; return 1; }
  done
  value=$(dpkg-deb -f "$deb" Recommends)
  for field in qt6-translations-l10n xdg-utils; do
    [[ ", $value," == *", $field"[\ ,]* ]] || { echo "Recommends lacks $field: $value" >&2; return 1; }
  done
}

velunor_check_package_files() {
  local deb=$1 listing path
  listing=$(dpkg-deb -c "$deb" | awk '{print $1 " " $6}')
  for path in \
    '-rwxr-xr-x ./usr/bin/velunor' '-rwxr-xr-x ./usr/bin/velunor-cli' \
    '-rwxr-xr-x ./usr/lib/velunor/velunor-file-worker' \
    '-rw-r--r-- ./usr/share/applications/velunor.desktop' \
    '-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/velunor.svg' \
    '-rw-r--r-- ./usr/share/icons/hicolor/16x16/apps/velunor.png' \
    '-rw-r--r-- ./usr/share/icons/hicolor/32x32/apps/velunor.png' \
    '-rw-r--r-- ./usr/share/icons/hicolor/48x48/apps/velunor.png' \
    '-rw-r--r-- ./usr/share/icons/hicolor/256x256/apps/velunor.png' \
    '-rw-r--r-- ./usr/share/man/man1/velunor.1.gz' '-rw-r--r-- ./usr/share/man/man1/velunor-cli.1.gz' \
    '-rw-r--r-- ./usr/share/man/ja/man1/velunor.1.gz' '-rw-r--r-- ./usr/share/man/ja/man1/velunor-cli.1.gz' \
    '-rw-r--r-- ./usr/share/doc/velunor/README.md' '-rw-r--r-- ./usr/share/doc/velunor/copyright' \
    '-rw-r--r-- ./usr/share/doc/velunor/changelog.gz'; do
    grep -qxF -- "$path" <<<"$listing" || { echo "package lacks $path" >&2; return 1; }
  done
  # Nothing of a build or of the tests; the documentation may name them (the benchmark diary).
  local programs
  programs=$(grep -v ' \./usr/share/doc/velunor/' <<<"$listing")
  ! grep -Eq 'test|demo|bench|/usr/local|\.a$|/include/' <<<"$programs" || {
    echo "package holds what it should not:" >&2
    grep -E 'test|demo|bench|/usr/local|\.a$|/include/' <<<"$programs" >&2
    return 1
  }
}

# Peers the benchmarks compare against and that the product never uses: installed
# by the bench scripts only, when missing (as root).
velunor_ensure_bench_peers() {
  command -v rclone >/dev/null && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "rclone is missing. Run as root: apt-get update && apt-get install -y rclone" >&2
    return 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -qq --no-install-recommends rclone >/dev/null 2>&1 ||
    { apt-get update -qq && apt-get install -y -qq --no-install-recommends rclone; }
}
