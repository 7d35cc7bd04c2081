# Installation and the Debian package (scripts/package): the three programs, the udev rule, the
# desktop entry and the icon.

install(FILES ${CMAKE_SOURCE_DIR}/packaging/lumark.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lumark.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lumark.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Лумарк")
set(CPACK_PACKAGE_CONTACT "Лумарк developers <lumark@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drives a dot-impact engraving machine over USB")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Лумарк turns a picture (BMP, JPEG, GIF) into a map of needle strikes by a dot-collecting "
  "halftone, shows it as a sketch and engraves it on a dot-impact machine over its USB bridge chip, "
  "with autosave, resume of broken jobs and automatic recovery of a lost USB link.\n"
  "The package also holds lumark-sim, a virtual machine to engrave on screen without hardware, "
  "and lumark-tool, its headless helpers.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; the Qt plugins, Qt's Russian texts and the window's fonts
# are loaded at run time and named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins, qt6-translations-l10n, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
