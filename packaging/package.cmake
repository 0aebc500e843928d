# What `cmake --install` puts besides the programs, and the Debian package that
# scripts/package makes of it with CPack (velunor_<version>_amd64.deb).
include(GNUInstallDirs)

# Man pages: the version filled in from project(), compressed as Debian installs them.
set(_man_pages man1/velunor.1 man1/velunor-cli.1 ja/man1/velunor.1 ja/man1/velunor-cli.1)
set(_man_outputs)
foreach(page ${_man_pages})
  configure_file(${CMAKE_SOURCE_DIR}/man/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  # -n: no name or time stamp inside, so the same page gives the same bytes.
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/man/${page}
    DEPENDS ${CMAKE_BINARY_DIR}/man/${page} VERBATIM)
  list(APPEND _man_outputs ${CMAKE_BINARY_DIR}/man/${page}.gz)
  get_filename_component(_dir ${page} DIRECTORY)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${_dir})
endforeach()
add_custom_target(velunor_man_pages ALL DEPENDS ${_man_outputs})

# The user's documentation and the package's own notes.
set(_doc ${CMAKE_INSTALL_DATADIR}/doc/velunor)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog VERBATIM)
add_custom_target(velunor_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/copyright
              ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${_doc})
# The README's pictures and the benchmark diary, where its links look for them.
file(GLOB _doc_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.png ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${_doc_files} DESTINATION ${_doc}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velunor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "move the contents of SMB shares to another share or a folder")
# CPack puts the summary on the Description line and indents every line of this below it.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Velunor migrates the contents of SMB network shares, typically off an old"
  "NAS, to a share on another host or to a folder on this machine. It copies"
  "only what differs, logs every outcome, can carry owners, groups and ACLs"
  "across, repeats passes until nothing differs and waits for a scheduled"
  "start. The desktop application has a Japanese interface; velunor-cli runs"
  "the same job from scripts, cron or a systemd timer.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velunor developers <velunor@example.org>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/velunor")
# The libraries the programs link come from dpkg-shlibdeps. Beside them: the
# window system plugin and a Japanese font, without which the dialogs cannot be
# shown or read; Qt's Japanese buttons and the log folder's opener are
# wanted but the programs work without them (and say so).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
