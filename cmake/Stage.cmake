# The build tree holds a staged install under ${ORVEL_STAGE}, laid out exactly as
# `cmake --install` lays out the prefix, so programs, plug-ins and bundles find
# each other by their relative places:
#   bin/        programs and tools
#   lib/        shared libraries (found through RUNPATH $ORIGIN/../lib)
#   lib/orvel/  code bundles and application bundles (Name.ext/Contents/...)
#   etc/orvel/  configuration shipped with the suite
include(GNUInstallDirs)
set(ORVEL_STAGE ${CMAKE_BINARY_DIR}/stage)
set(ORVEL_STAGE_BIN ${ORVEL_STAGE}/bin)
set(ORVEL_STAGE_LIB ${ORVEL_STAGE}/lib)
set(ORVEL_STAGE_BUNDLES ${ORVEL_STAGE}/lib/orvel)
set(ORVEL_STAGE_ETC ${ORVEL_STAGE}/etc/orvel)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${ORVEL_STAGE_BIN})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${ORVEL_STAGE_LIB})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/archive)
# In the build tree every binary finds the libraries it links by a path relative to
# itself ($ORIGIN/...); `cmake --install` rewrites that to the installed layout.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_SKIP_BUILD_RPATH OFF)
set(CMAKE_BUILD_WITH_INSTALL_RPATH OFF)
set(CMAKE_INSTALL_RPATH "$ORIGIN/../lib")

# A shared library of the suite: hidden visibility by default, SONAME from VERSION/SOVERSION.
function(orvel_shared_library target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${ORVEL_STAGE_LIB})
  install(TARGETS ${target} LIBRARY DESTINATION lib)
endfunction()

# A program installed in bin/.
function(orvel_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVEL_STAGE_BIN})
  install(TARGETS ${target} RUNTIME DESTINATION bin)
endfunction()

# orvel_bundle(<target> NAME <name> EXT <ext> [DIR <dir under the prefix>] [INFO_PLIST <file>])
# Lays a loadable module or program out as <dir>/<name>.<ext>/Contents/MacOS/<name>
# with its Info.plist beside MacOS/. <dir> defaults to lib/orvel.
function(orvel_bundle target)
  cmake_parse_arguments(B "" "NAME;EXT;DIR;INFO_PLIST" "" ${ARGN})
  if(NOT B_DIR)
    set(B_DIR lib/orvel)
  endif()
  set(contents ${B_DIR}/${B_NAME}.${B_EXT}/Contents)
  get_target_property(kind ${target} TYPE)
  # Code inside a bundle finds the suite's libraries four levels up (…/lib/orvel/X.ext/Contents/MacOS).
  file(RELATIVE_PATH up /${contents}/MacOS /lib)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${B_NAME}
    PREFIX ""
    SUFFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${ORVEL_STAGE}/${contents}/MacOS
    RUNTIME_OUTPUT_DIRECTORY ${ORVEL_STAGE}/${contents}/MacOS
    INSTALL_RPATH "$ORIGIN/${up}"
    CXX_VISIBILITY_PRESET hidden)
  if(B_INFO_PLIST)
    configure_file(${B_INFO_PLIST} ${ORVEL_STAGE}/${contents}/Info.plist COPYONLY)
    install(FILES ${B_INFO_PLIST} DESTINATION ${contents} RENAME Info.plist)
  endif()
  if(kind STREQUAL "EXECUTABLE")
    install(TARGETS ${target} RUNTIME DESTINATION ${contents}/MacOS)
  else()
    install(TARGETS ${target} LIBRARY DESTINATION ${contents}/MacOS)
  endif()
endfunction()

# orvel_test(<name> SOURCES ... LIBS ...): one GoogleTest program, registered with CTest.
function(orvel_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock ${T_LIBS})
  # Tests find the staged suite and their fixtures by these compiled-in places.
  target_compile_definitions(${name} PRIVATE
    ORVEL_STAGE_DIR="${ORVEL_STAGE}"
    ORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ORVEL_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# orvel_fuzzer(<name> SOURCES ... LIBS ... [SECONDS n]): a libFuzzer target, run briefly as a test.
function(orvel_fuzzer name)
  cmake_parse_arguments(F "" "SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT ORVEL_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 20)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_test(NAME fuzz.${name}
           COMMAND ${name} -max_total_time=${F_SECONDS} -rss_limit_mb=1024 -print_final_stats=0)
endfunction()
