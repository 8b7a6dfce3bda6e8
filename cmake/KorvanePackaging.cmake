# Installation and the Debian package of the terminal: the program under bin/, the expert
# process in lib/korvane-terminal/ (found from the terminal's own path, never on the search
# path), its desktop entry, hicolor icons, AppStream metainfo, manual page, copyright and
# changelog under share/. The simulator, the tests and the benchmarks are not installed.
include(GNUInstallDirs)

set(KORVANE_RELEASE_DATE "2026-12-18")
# The X11 window class the toolkit gives every window: the application name.
set(KORVANE_WINDOW_CLASS "Korvane Terminal")

set(_desktop_dir ${PROJECT_SOURCE_DIR}/resources/desktop)
configure_file(${_desktop_dir}/net.korvane.Terminal.desktop.in
    ${PROJECT_BINARY_DIR}/desktop/${KORVANE_DESKTOP_ID}.desktop @ONLY)
configure_file(${_desktop_dir}/net.korvane.Terminal.metainfo.xml.in
    ${PROJECT_BINARY_DIR}/desktop/${KORVANE_DESKTOP_ID}.metainfo.xml @ONLY)

# The manual page and the changelog go compressed as Debian wants them: gzip at its best,
# without a name or time stamp, so that the package is the same from build to build.
set(_package_docs ${PROJECT_BINARY_DIR}/package-docs)
configure_file(${PROJECT_SOURCE_DIR}/resources/man/korvane-terminal.1.in
    ${_package_docs}/korvane-terminal.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/changelog ${_package_docs}/changelog
    COPYONLY)
add_custom_command(OUTPUT ${_package_docs}/korvane-terminal.1.gz ${_package_docs}/changelog.gz
    COMMAND gzip -9nkf korvane-terminal.1 changelog
    DEPENDS ${_package_docs}/korvane-terminal.1 ${_package_docs}/changelog
    WORKING_DIRECTORY ${_package_docs} VERBATIM)
add_custom_target(korvane_package_docs ALL
    DEPENDS ${_package_docs}/korvane-terminal.1.gz ${_package_docs}/changelog.gz)

install(TARGETS korvane-terminal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS korvane-expert RUNTIME DESTINATION lib/korvane-terminal)
install(FILES ${_package_docs}/korvane-terminal.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/resources/debian/copyright ${_package_docs}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/korvane-terminal)
install(FILES ${PROJECT_BINARY_DIR}/desktop/${KORVANE_DESKTOP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/desktop/${KORVANE_DESKTOP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${KORVANE_ICON_SIZES})
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME ${KORVANE_DESKTOP_ID}.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane-terminal)
set(CPACK_PACKAGE_VENDOR Korvane)
set(CPACK_PACKAGE_CONTACT "Korvane desktop team <desktop@korvane.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop trading terminal for the Korvane platform")
# Lines under 80 columns: apt shows the description as written.
set(CPACK_PACKAGE_DESCRIPTION "Live prices, charts, orders, positions, price alerts, the economic
calendar and Expert Advisors written in JavaScript, for the challenge, funded
and demo accounts of the Korvane proprietary-trading platform.
.
The terminal connects to the platform's servers over HTTPS and a secure
WebSocket; it keeps the remembered login in the desktop's Secret Service
keyring.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${KORVANE_DEFAULT_WEB_URL})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The Debian 12 runtime packages of the libraries the terminal links (the xcb platform plugin
# ships with libqt6gui6, the TLS backends with libqt6network6).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libgcc-s1, libqt6core6 (>= 6.4.2), libqt6gui6 (>= 6.4.2), \
libqt6widgets6 (>= 6.4.2), libqt6network6 (>= 6.4.2), libqt6websockets6 (>= 6.4.2), \
libqt6multimedia6 (>= 6.4.2), libqt6qml6 (>= 6.4.2), libqt6dbus6 (>= 6.4.2), \
libqt6keychain1 (>= 0.13)")
# A Secret Service keeps the remembered login; Wayland sessions want the toolkit's plugin.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager, qt6-wayland")
if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel|RelWithDebInfo)$")
    set(CPACK_STRIP_FILES ON)
endif()
include(CPack)
