# The Debian package orvel-suite: the install for the prefix /usr, packed by CPack's DEB generator.
# DESTDIR packing (CPACK_SET_DESTDIR) keeps the prefix /usr in the install scripts, so that the
# unit and the handler lines name /usr and the configuration lands in /etc/orvel.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvel-suite)
# The version and the maintainer come from the changelog, which the package carries; the version
# takes the count of commits after a "+", so that every build of a newer tree is an upgrade to a
# repository (0.1.0+1260 after 0.1.0+1259). A new commit configures the build again.
execute_process(COMMAND dpkg-parsechangelog -l ${CMAKE_CURRENT_LIST_DIR}/debian/changelog -S Version
                OUTPUT_VARIABLE CPACK_PACKAGE_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} rev-list --count HEAD OUTPUT_VARIABLE orvel_commits
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE orvel_git)
execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} rev-parse --path-format=absolute --git-path logs/HEAD
                OUTPUT_VARIABLE orvel_head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(orvel_git EQUAL 0 AND orvel_commits MATCHES "^[0-9]+$")
  string(APPEND CPACK_PACKAGE_VERSION "+${orvel_commits}")
  if(EXISTS "${orvel_head_log}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${orvel_head_log}")
  endif()
endif()
execute_process(COMMAND dpkg-parsechangelog -l ${CMAKE_CURRENT_LIST_DIR}/debian/changelog -S Maintainer
                OUTPUT_VARIABLE CPACK_PACKAGE_CONTACT OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "network camera suite: set-up wizard, camera daemon, news notifier")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The set-up wizard Lumetra sets up a camera's network adapter over USB.\n"
    "The daemon Nimbrel finds network cameras and starts the picture storage\n"
    "server OvPtpipStorage for each paired one; its transfer plug-in OvtTarrow3\n"
    "stores the pictures in the user's destination folder. The camera module\n"
    "Kavrel lets programs browse a camera through the daemon (icabrowse). The\n"
    "news notifier Orvel Quillon 2 shows the maker's notices for this computer.")
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # orvel-suite_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Lumetra's "Arial" texts keep their laid-out widths with the metric-compatible Liberation Sans.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation)
# The suite's libraries are private (/usr/lib/orvel, found through RUNPATH): no shlibs file and no
# linker cache; dpkg-shlibdeps finds them there as the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/stage/lib")
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
    ${CMAKE_CURRENT_LIST_DIR}/debian/prerm
    ${CMAKE_CURRENT_LIST_DIR}/debian/postrm
    ${CMAKE_BINARY_DIR}/packaging/conffiles)
include(CPack)

# The package's own documentation folder: copyright and the changelog, compressed as Debian wants.
execute_process(COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
                OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual pages of the programs on PATH (section 1) and of the daemon (section 8), compressed.
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/man)
foreach(page icabrowse.1 ptpip-camera-sim.1 Nimbrel.8)
  string(REGEX REPLACE ".*\\." "" section ${page})
  execute_process(COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/man/${page}
                  OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/man/${page})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# Every file installed into the configuration folder is a conffile: the admin's once installed.
# Written once every area has declared its files.
function(orvel_write_conffiles)
  get_property(files GLOBAL PROPERTY ORVEL_CONFFILES)
  list(SORT files)
  list(JOIN files "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "${text}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orvel_write_conffiles)
