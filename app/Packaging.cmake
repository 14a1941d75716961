# The Debian package: `cpack -G DEB` in the build folder (scripts/package.sh).
# The libraries the programs link are found by dpkg-shlibdeps; what Qt loads
# at run time, which no scan sees, is named here: the SVG icon and image
# plugins, the platform plugins and Qt's translations.
set(CPACK_PACKAGE_NAME tarvik)
set(CPACK_PACKAGE_VENDOR Tarvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TARVIK_FILE_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Keeps a folder on one computer in step with a folder on another computer that is not connected: \
a snapshot of the target, a comparison on the source, the changed files copied into a transfer folder \
and a script that deletes on the target what has gone.")
set(CPACK_PACKAGE_CONTACT "Tarvik developers <tarvik@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-qpa-plugins, qt6-translations-l10n")
# The Wayland platform plugin, for a desktop without X11 compatibility.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
include(CPack)
