# The Debian package orvel-suite: the install for the prefix /usr, packed by CPack's DEB generator.
# DESTDIR packing (CPACK_SET_DESTDIR) keeps the prefix /usr in the install scripts, so that the
# unit and the handler lines name /usr and the configuration lands in /etc/orvel.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvel-suite)
# The version and the maintainer come from the changelog, which the package carries.
execute_process(COMMAND dpkg-parsechangelog -l ${CMAKE_CURRENT_LIST_DIR}/debian/changelog -S Version
                OUTPUT_VARIABLE CPACK_PACKAGE_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND dpkg-parsechangelog -l ${CMAKE_CURRENT_LIST_DIR}/debian/changelog -S Maintainer
                OUTPUT_VARIABLE CPACK_PACKAGE_CONTACT OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "network camera suite: camera daemon and picture storage server")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The daemon Nimbrel finds network cameras and starts the picture storage\n"
    "server OvPtpipStorage for each paired one. Its transfer plug-in OvtTarrow3\n"
    "stores the pictures in the user's destination folder.")
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # orvel-suite_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Lumetra's "Arial" texts keep their laid-out widths with the metric-compatible Liberation Sans.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation)
# A shlibs file and the ldconfig trigger for the suite's libraries in /usr/lib.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
    ${CMAKE_CURRENT_LIST_DIR}/debian/prerm
    ${CMAKE_CURRENT_LIST_DIR}/debian/postrm
    ${CMAKE_CURRENT_LIST_DIR}/debian/triggers
    ${CMAKE_BINARY_DIR}/packaging/conffiles)
include(CPack)

# The package's own documentation folder: copyright and the changelog, compressed as Debian wants.
execute_process(COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
                OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Every file installed into the configuration folder is a conffile: the admin's once installed.
# Written once every area has declared its files.
function(orvel_write_conffiles)
  get_property(files GLOBAL PROPERTY ORVEL_CONFFILES)
  list(SORT files)
  list(JOIN files "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "${text}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orvel_write_conffiles)
