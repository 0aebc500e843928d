# Debian packages the build, the tests and the demo need; sourced by scripts/test and scripts/run.
VELUNOR_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev googletest
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsmbclient-dev samba-dev samba samba-vfs-modules smbclient
  libnss-wrapper python3-samba
  wsdd iproute2 procps time
  fonts-noto-cjk xvfb xauth
  xdg-utils qt6-translations-l10n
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
