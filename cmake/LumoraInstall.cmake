# Installing and packaging: the programs in bin/, the desktop entry in share/applications/ and
# the icon in the hicolor theme; "cpack -G DEB" (scripts/package) wraps the same files in a
# .deb whose dependencies dpkg-shlibdeps reads off the libraries the programs link.
include(GNUInstallDirs)

set(LUMORA_PROGRAMS lumora-cli lumora-sandbox)
if(TARGET lumora)
  list(PREPEND LUMORA_PROGRAMS lumora)
endif()
install(TARGETS ${LUMORA_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/lumora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/lumora.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)

set(CPACK_PACKAGE_NAME lumora)
set(CPACK_PACKAGE_VENDOR "Lumora")
set(CPACK_PACKAGE_CONTACT "Lumora developers <dev@lumora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client that stocks Taobao shops from the distribution platform")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's platform plug-ins are loaded at run time, not linked; the Chinese texts want a CJK font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei")
set(CPACK_STRIP_FILES ON)
include(CPack)
