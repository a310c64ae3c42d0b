# The build tree holds a staged install under ${ORVEL_STAGE}, laid out exactly as
# `cmake --install` lays out the prefix, so programs, plug-ins and bundles find
# each other by their relative places:
#   bin/        programs and tools
#   lib/        shared libraries
#   lib/orvel/  code bundles and application bundles (Name.ext/Contents/...)
#   etc/orvel/  configuration shipped with the suite
# An installed prefix has the same layout, but for the shared libraries, which lie in lib/orvel
# (ORVEL_INSTALL_LIBDIR), and the configuration folder, which is /etc/orvel for the prefix /usr
# (cmake/InstallPlaces.cmake).
set(CMAKE_INSTALL_DOCDIR share/doc/orvel-suite CACHE PATH "Documentation (the package's own folder)")
# A build folder configured before the line above holds GNUInstallDirs' empty entry; the package's
# own folder replaces it rather than leaving documentation to land in the prefix itself.
if(NOT CMAKE_INSTALL_DOCDIR)
  set(CMAKE_INSTALL_DOCDIR share/doc/orvel-suite CACHE PATH "Documentation (the package's own folder)" FORCE)
endif()
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/InstallPlaces.cmake)
set(ORVEL_STAGE ${CMAKE_BINARY_DIR}/stage)
set(ORVEL_STAGE_BIN ${ORVEL_STAGE}/bin)
set(ORVEL_STAGE_LIB ${ORVEL_STAGE}/lib)
set(ORVEL_STAGE_BUNDLES ${ORVEL_STAGE}/lib/orvel)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${ORVEL_STAGE_BIN})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${ORVEL_STAGE_LIB})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/archive)
# The suite's shared libraries serve its own programs only: installed in the suite's own folder,
# not unversioned among the system's libraries, and found through each binary's RUNPATH.
set(ORVEL_INSTALL_LIBDIR lib/orvel)
# In the build tree every binary finds the libraries it links by a path relative to
# itself ($ORIGIN/...); `cmake --install` rewrites that to the installed layout.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_SKIP_BUILD_RPATH OFF)
set(CMAKE_BUILD_WITH_INSTALL_RPATH OFF)
set(CMAKE_INSTALL_RPATH "$ORIGIN/../${ORVEL_INSTALL_LIBDIR}")

# orvel_installed(<target>...): the targets an install rule installs. `scripts/package` builds
# them (the target orvel-installed) and nothing else; a target installed without this line is
# missing from the build, and the package build stops at its install rule (`scripts/check-installed`
# finds such a target in a configured build).
function(orvel_installed)
  set_property(GLOBAL APPEND PROPERTY ORVEL_INSTALLED_TARGETS ${ARGN})
endfunction()
function(orvel_add_installed_target)
  get_property(targets GLOBAL PROPERTY ORVEL_INSTALLED_TARGETS)
  add_custom_target(orvel-installed)
  add_dependencies(orvel-installed ${targets})
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orvel_add_installed_target)

# A shared library of the suite: hidden visibility by default, SONAME from VERSION/SOVERSION;
# installed, it finds the libraries it links beside itself.
function(orvel_shared_library target)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${ORVEL_STAGE_LIB}
    INSTALL_RPATH "$ORIGIN")
  # The programs find a library by its SONAME; the bare .so link is for linking against it only.
  install(TARGETS ${target} LIBRARY DESTINATION ${ORVEL_INSTALL_LIBDIR} NAMELINK_SKIP)
  orvel_installed(${target})
endfunction()

# A program installed in bin/.
function(orvel_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORVEL_STAGE_BIN})
  install(TARGETS ${target} RUNTIME DESTINATION bin)
  orvel_installed(${target})
endfunction()

# orvel_bundle(<target> NAME <name> EXT <ext> [DIR <dir under the prefix>] [INFO_PLIST <file>]
#              [STAGE_ONLY])
# Lays a loadable module or program out as <dir>/<name>.<ext>/Contents/MacOS/<name>
# with its Info.plist beside MacOS/. <dir> defaults to lib/orvel. STAGE_ONLY: laid out in the
# stage for demos and tests, never installed.
function(orvel_bundle target)
  cmake_parse_arguments(B "STAGE_ONLY" "NAME;EXT;DIR;INFO_PLIST" "" ${ARGN})
  if(NOT B_DIR)
    set(B_DIR lib/orvel)
  endif()
  set(contents ${B_DIR}/${B_NAME}.${B_EXT}/Contents)
  get_target_property(kind ${target} TYPE)
  # Code inside a bundle finds the suite's installed libraries by their place relative to its own.
  file(RELATIVE_PATH up /${contents}/MacOS /${ORVEL_INSTALL_LIBDIR})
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
  endif()
  if(B_STAGE_ONLY)
    return()
  endif()
  if(B_INFO_PLIST)
    install(FILES ${B_INFO_PLIST} DESTINATION ${contents} RENAME Info.plist)
  endif()
  orvel_installed(${target})
  if(kind STREQUAL "EXECUTABLE")
    install(TARGETS ${target} RUNTIME DESTINATION ${contents}/MacOS)
  else()
    install(TARGETS ${target} LIBRARY DESTINATION ${contents}/MacOS)
  endif()
endfunction()

# orvel_add_areas(<folder>...): adds each folder of the list that exists; a folder that
# exists without a CMakeLists.txt stops the configuration instead of being left out.
function(orvel_add_areas)
  foreach(_orvel_area ${ARGN})
    set(_orvel_dir ${CMAKE_CURRENT_SOURCE_DIR}/${_orvel_area})
    if(NOT IS_DIRECTORY ${_orvel_dir} OR (_orvel_area STREQUAL "bench" AND NOT ORVEL_BENCH))
      continue()
    endif()
    if(NOT EXISTS ${_orvel_dir}/CMakeLists.txt)
      message(FATAL_ERROR "${_orvel_dir} exists but has no CMakeLists.txt: add one, or remove the folder")
    endif()
    add_subdirectory(${_orvel_area})
  endforeach()
endfunction()

# Writes <build>/orvel-target-places.txt, a line "<target> <source folder> <code|test>" per target of
# the tree, for scripts/check-layers (the link graph itself comes from `cmake --graphviz`).
function(orvel_write_target_places)
  set(lines "")
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
    foreach(target ${targets})
      # Test programs and fuzzers are marked (they may stand outside a tests/ folder).
      get_target_property(kind ${target} ORVEL_KIND)
      if(NOT kind)
        set(kind code)
      endif()
      string(APPEND lines "${target} ${rel} ${kind}\n")
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
  endwhile()
  file(WRITE ${CMAKE_BINARY_DIR}/orvel-target-places.txt "${lines}")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orvel_write_target_places)

# The area a source folder belongs to: the folder below the top, or below platform/,
# platform/outside/ or tools/. Its name opens every test name of the area, so that
# `ctest -R '^<area>\.'` runs one area.
function(orvel_area_of out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" ";" parts "${rel}")
  list(POP_FRONT parts area)
  if(area STREQUAL "platform" OR area STREQUAL "tools")
    list(POP_FRONT parts area)
    if(area STREQUAL "outside")
      list(POP_FRONT parts area)
    endif()
  endif()
  set(${out} ${area} PARENT_SCOPE)
endfunction()

# orvel_test(<name> SOURCES ... LIBS ... [GMOCK] [DIR <fixtures folder>] [PROPERTIES ...]): one
# GoogleTest program, registered with CTest as <area>.<Suite>.<Case>. GoogleTest comes precompiled
# (clang); gmock only on request. DIR (default: this folder) is orvel::test::testSourceFolder() in
# the code.
# PROPERTIES are CTest properties of every case (RESOURCE_LOCK for cases that share a program).
function(orvel_test name)
  cmake_parse_arguments(T "GMOCK" "DIR" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(NOT T_DIR)
    set(T_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest_main TestSupport ${T_LIBS})
  if(T_GMOCK)
    target_link_libraries(${name} PRIVATE GTest::gmock)
  endif()
  # gcc 12 loses the system-header mark through a precompiled header and then warns inside
  # libstdc++ (-Warray-bounds false alarms), so only clang builds use one. One PCH serves every
  # test program: one per program cost each sanitizer build about 2 s of compiling per program.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    if(NOT TARGET OrvelGTestPrecompiled)
      # Compiled as the test programs are (position-independent executable code) and with no
      # definitions of its own, so that every program's definitions and options fit the PCH.
      # A target needs a source of the language for its PCH; this one holds nothing else.
      set(pch_source ${CMAKE_BINARY_DIR}/OrvelGTestPrecompiled.cpp)
      file(CONFIGURE OUTPUT ${pch_source} CONTENT "// The precompiled GoogleTest of every test program.\n")
      add_library(OrvelGTestPrecompiled OBJECT ${pch_source})
      target_link_libraries(OrvelGTestPrecompiled PRIVATE GTest::gtest)
      target_precompile_headers(OrvelGTestPrecompiled PRIVATE <gtest/gtest.h>)
      set_target_properties(OrvelGTestPrecompiled PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(OrvelGTestPrecompiled PRIVATE -fPIE -pthread)
    endif()
    target_precompile_headers(${name} REUSE_FROM OrvelGTestPrecompiled)
    # GTK's flags bring -pthread, which a PCH must share: every test program takes it.
    target_compile_options(${name} PRIVATE -pthread)
  endif()
  # Only the folder relative to the source tree: an absolute place here would make every test file
  # a compiler-cache miss in another checkout (TestPlaces.h).
  file(RELATIVE_PATH subdir ${CMAKE_SOURCE_DIR} ${T_DIR})
  target_compile_definitions(${name} PRIVATE ORVEL_TEST_SOURCE_SUBDIR="${subdir}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests ORVEL_KIND test)
  orvel_area_of(area)
  if(T_PROPERTIES)
    gtest_discover_tests(${name} TEST_PREFIX "${area}." DISCOVERY_TIMEOUT 60 PROPERTIES ${T_PROPERTIES})
  else()
    gtest_discover_tests(${name} TEST_PREFIX "${area}." DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# orvel_fuzzer(<name> SOURCES ... LIBS ... [SECONDS n]): a libFuzzer target, run briefly
# as the test <area>.fuzz.<name>. Its seed inputs lie in corpus/<name>/ beside its first
# source; what the run finds goes to a folder of the build, never into the tree. The libraries
# it links are instrumented for coverage (orvel_cover_fuzzed_libraries).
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
  set_property(GLOBAL APPEND PROPERTY ORVEL_FUZZED_LIBRARIES ${F_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz ORVEL_KIND test)
  list(GET F_SOURCES 0 harness)
  get_filename_component(harness_dir ${harness} DIRECTORY)
  cmake_path(ABSOLUTE_PATH harness_dir BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set(seeds ${harness_dir}/corpus/${name})
  set(found ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
  file(MAKE_DIRECTORY ${found})
  # A fuzzer renamed without its seeds would start from nothing, unnoticed.
  if(NOT IS_DIRECTORY ${seeds})
    message(FATAL_ERROR "fuzzer ${name} has no seed corpus in ${seeds}")
  endif()
  orvel_area_of(area)
  add_test(NAME ${area}.fuzz.${name}
           COMMAND ${name} -max_total_time=${F_SECONDS} -rss_limit_mb=1024 -print_final_stats=0 ${found} ${seeds})
endfunction()

# Coverage instrumentation lets the fuzzers see the code they drive and not only their harnesses.
# Only the libraries they link, and what those link, get it: elsewhere it would only slow the
# sanitizer build (a fifth of its compile time) and its tests. Runs once all targets exist.
function(orvel_cover_fuzzed_libraries)
  get_property(pending GLOBAL PROPERTY ORVEL_FUZZED_LIBRARIES)
  set(seen "")
  set(covered "")
  while(pending)
    list(POP_FRONT pending lib)
    if(NOT TARGET ${lib})
      continue()
    endif()
    get_target_property(aliased ${lib} ALIASED_TARGET)
    if(aliased)
      set(lib ${aliased})
    endif()
    get_target_property(imported ${lib} IMPORTED)
    if(imported OR lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(kind ${lib} TYPE)
    if(kind STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${lib} INTERFACE_LINK_LIBRARIES)
    else()
      target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
      list(APPEND covered ${lib})
      get_target_property(links ${lib} LINK_LIBRARIES)
    endif()
    if(links)
      list(APPEND pending ${links})
    endif()
  endwhile()
  message(STATUS "Instrumented for the fuzzers: ${covered}")
endfunction()

# orvel_test_bundle(<target> NAME <name> EXT <ext> [DIR <folder>] [INFO_PLIST <file>])
# Lays a loadable module that only tests or benchmarks load out as
# <folder>/<name>.<ext>/Contents/MacOS/<name> (Info.plist beside MacOS/), never installed.
# <folder> defaults to this build folder; the full bundle path is left in <target>_BUNDLE.
function(orvel_test_bundle target)
  cmake_parse_arguments(B "" "NAME;EXT;DIR;INFO_PLIST" "" ${ARGN})
  if(NOT B_DIR)
    set(B_DIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(bundle ${B_DIR}/${B_NAME}.${B_EXT})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${B_NAME} PREFIX "" SUFFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${bundle}/Contents/MacOS
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(B_INFO_PLIST)
    configure_file(${B_INFO_PLIST} ${bundle}/Contents/Info.plist COPYONLY)
  endif()
  set(${target}_BUNDLE ${bundle} PARENT_SCOPE)
endfunction()

# orvel_test_module(<target>): a plain module only tests load (a preload, a GTK module a test
# offers) lies in this build folder, never among the staged libraries a package is made of.
function(orvel_test_module target)
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# orvel_export_check(<library> <rules>): the test <area>.exports.<library> fails when the
# library exports a symbol its rules file does not allow or lacks one it requires
# (rules: see cmake/check-exports.sh).
function(orvel_export_check target list)
  get_filename_component(list ${list} ABSOLUTE)
  orvel_area_of(area)
  add_test(NAME ${area}.exports.${target}
           COMMAND ${CMAKE_SOURCE_DIR}/cmake/check-exports.sh $<TARGET_FILE:${target}> ${list})
endfunction()

# orvel_component(<name> CORE <sources>... [CORE_LIBS <libs>...] [CORE_PRIVATE_LIBS <libs>...]
#                 [KIND MODULE|SHARED|PROGRAM ENTRY <sources>... | KIND STATIC] [EXPORT_MAP <file>]
#                 [TESTS <sources>... [TEST_LIBS <libs>...]]
#                 [FUZZERS <sources>... [FUZZ_SECONDS <n>...] [FUZZ_PREFIX <prefix>]]
#                 [CORE_NAME <core>] [TESTS_NAME <program>])
# The usual shape of a deliverable, from its area's folder:
#   <name>Core         static library of everything but the entry (position-independent,
#                      hidden symbols); include/ is its public folder, src/ its private one
#   <name>             the deliverable (KIND) from ENTRY over the core; lay it out with
#                      orvel_bundle, orvel_program or orvel_shared_library afterwards
#   <name>CoreTests    one test program over the core, from tests/
#   <name><Stem>       one libFuzzer target per source <Stem>.cpp (say ReceivedObjectFuzzer.cpp),
#                      from fuzz/, its seeds in fuzz/corpus/<name><Stem>/; FUZZ_PREFIX replaces
#                      <name> where that is no identifier (a program named ptpip-camera-sim);
#                      FUZZ_SECONDS gives one run time for all, or one per fuzzer in their order
# A static library that others link as it stands (KIND STATIC) is its own core: <name> itself,
# with <name>Tests.
# A shared library whose API is the core itself (a runtime library) gives EXPORT_MAP: it is
# then made of every object of the core, and the version script says what leaves it.
# CORE_NAME and TESTS_NAME keep older names where callers and CI know them.
# Tests and fuzzers that need more (bundles, fixtures, scripts) add it in tests/ and fuzz/.
function(orvel_component name)
  cmake_parse_arguments(C "" "KIND;CORE_NAME;TESTS_NAME;EXPORT_MAP;FUZZ_PREFIX"
                        "CORE;CORE_LIBS;CORE_PRIVATE_LIBS;ENTRY;TESTS;TEST_LIBS;FUZZERS;FUZZ_SECONDS" ${ARGN})
  set(core ${name}Core)
  if(C_KIND STREQUAL "STATIC")
    set(core ${name})
    unset(C_KIND)
  elseif(C_CORE_NAME)
    set(core ${C_CORE_NAME})
  endif()
  set(tests ${core}Tests)
  if(C_TESTS_NAME)
    set(tests ${C_TESTS_NAME})
  endif()
  add_library(${core} STATIC ${C_CORE})
  foreach(dir include src)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
      target_include_directories(${core} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    endif()
  endforeach()
  target_link_libraries(${core} PUBLIC ${C_CORE_LIBS} PRIVATE ${C_CORE_PRIVATE_LIBS})
  set_target_properties(${core} PROPERTIES
    POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(C_KIND STREQUAL "PROGRAM")
    add_executable(${name} ${C_ENTRY})
  elseif(C_EXPORT_MAP)
    # The core's objects once more, not the archive: every one of them is the library's.
    add_library(${name} ${C_KIND} ${C_ENTRY} $<TARGET_OBJECTS:${core}>)
    target_link_options(${name} PRIVATE -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/${C_EXPORT_MAP})
    set_target_properties(${name} PROPERTIES LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${C_EXPORT_MAP})
  elseif(C_KIND)
    add_library(${name} ${C_KIND} ${C_ENTRY})
    # Only the entry leaves a module or library: the core's symbols stay inside.
    target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
  endif()
  if(C_EXPORT_MAP)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
      target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    endif()
    target_link_libraries(${name} PUBLIC ${C_CORE_LIBS} PRIVATE ${C_CORE_PRIVATE_LIBS})
  elseif(C_KIND)
    target_link_libraries(${name} PRIVATE ${core})
  endif()
  if(C_TESTS)
    list(TRANSFORM C_TESTS PREPEND tests/)
    orvel_test(${tests} SOURCES ${C_TESTS} LIBS ${core} ${C_TEST_LIBS}
               DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
  set(prefix ${name})
  if(C_FUZZ_PREFIX)
    set(prefix ${C_FUZZ_PREFIX})
  endif()
  list(LENGTH C_FUZZERS fuzzers)
  list(LENGTH C_FUZZ_SECONDS times)
  if(times GREATER 1 AND NOT times EQUAL fuzzers)
    message(FATAL_ERROR "${name}: FUZZ_SECONDS gives ${times} times for ${fuzzers} fuzzers")
  endif()
  set(seconds ${C_FUZZ_SECONDS})
  foreach(source ${C_FUZZERS})
    get_filename_component(stem ${source} NAME_WE)
    if(times GREATER 1)
      list(POP_FRONT seconds time)
    else()
      set(time ${C_FUZZ_SECONDS})
    endif()
    orvel_fuzzer(${prefix}${stem} SOURCES fuzz/${source} LIBS ${core} SECONDS ${time})
  endforeach()
endfunction()
