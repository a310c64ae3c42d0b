# Where the suite's files lie in an installed prefix. Read by the configure step and, for the
# files that name installed places, again by the install scripts, so that `cmake --install
# --prefix P` and DESTDIR decide what the unit and the handler lines say, not the configure step.
# The rule for the configuration folder is the paths module's configurationFolderOf().

# orvel_install_places(<prefix> <docdir>): sets in the caller
#   ORVEL_PREFIX   the prefix, normalised
#   ORVEL_BUNDLES  <prefix>/lib/orvel: programs, bundles, the daemon and its Pirrow.ini
#   ORVEL_CONFIG   /etc/orvel for /usr (and <root>/etc/orvel for a <root>/usr), else <prefix>/etc/orvel
#   ORVEL_DOCDIR   <prefix>/<docdir>
function(orvel_install_places prefix docdir)
  cmake_path(NORMAL_PATH prefix)
  string(REGEX REPLACE "(.)/$" "\\1" prefix "${prefix}")
  cmake_path(GET prefix FILENAME name)
  if(name STREQUAL "usr")
    cmake_path(GET prefix PARENT_PATH top)
    cmake_path(APPEND top etc orvel OUTPUT_VARIABLE config)
  else()
    cmake_path(APPEND prefix etc orvel OUTPUT_VARIABLE config)
  endif()
  set(ORVEL_PREFIX "${prefix}" PARENT_SCOPE)
  set(ORVEL_BUNDLES "${prefix}/lib/orvel" PARENT_SCOPE)
  set(ORVEL_CONFIG "${config}" PARENT_SCOPE)
  set(ORVEL_DOCDIR "${prefix}/${docdir}" PARENT_SCOPE)
endfunction()

# orvel_install_folder(<destination> <out>): CONFIG[/sub] names the configuration folder, any
# other destination a folder below the prefix (after orvel_install_places).
function(orvel_install_folder destination out)
  if(destination MATCHES "^CONFIG(/.*)?$")
    set(${out} "${ORVEL_CONFIG}${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "${ORVEL_PREFIX}/${destination}" PARENT_SCOPE)
  endif()
endfunction()

# orvel_install_file(<source> NAME <name> DESTINATION <CONFIG[/sub]|folder> [COPYONLY])
# Stages <source> in the build's stage and installs it, with @ORVEL_PREFIX@, @ORVEL_BUNDLES@,
# @ORVEL_CONFIG@ and @ORVEL_DOCDIR@ naming the places of the stage and of the prefix given at
# install time respectively, and the caller's other @VARIABLES@ filled in at configure time.
function(orvel_install_file source)
  cmake_parse_arguments(F "COPYONLY" "NAME;DESTINATION" "" ${ARGN})
  get_filename_component(source ${source} ABSOLUTE)
  orvel_install_places(${ORVEL_STAGE} ${CMAKE_INSTALL_DOCDIR})
  orvel_install_folder(${F_DESTINATION} staged)
  # Kept apart by destination: one folder may install files of one name to several places.
  set(half "${CMAKE_CURRENT_BINARY_DIR}/install/${F_DESTINATION}/${F_NAME}.in")
  if(F_COPYONLY)
    configure_file(${source} ${staged}/${F_NAME} COPYONLY)
    configure_file(${source} "${half}" COPYONLY)
  else()
    configure_file(${source} ${staged}/${F_NAME} @ONLY)
    # The install script fills the places in; everything else is filled now.
    foreach(place PREFIX BUNDLES CONFIG DOCDIR)
      set(ORVEL_${place} "@ORVEL_${place}@")
    endforeach()
    configure_file(${source} "${half}" @ONLY)
  endif()
  if(F_DESTINATION MATCHES "^CONFIG")
    orvel_install_places(/usr ${CMAKE_INSTALL_DOCDIR})
    orvel_install_folder(${F_DESTINATION} packaged)
    set_property(GLOBAL APPEND PROPERTY ORVEL_CONFFILES ${packaged}/${F_NAME})
  endif()
  # One copy a DESTDIR and prefix, so that installs into two places from one build do not meet.
  install(CODE "
    include(\"${CMAKE_SOURCE_DIR}/cmake/InstallPlaces.cmake\")
    orvel_install_places(\"\${CMAKE_INSTALL_PREFIX}\" \"${CMAKE_INSTALL_DOCDIR}\")
    orvel_install_folder(\"${F_DESTINATION}\" folder)
    string(MD5 key \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(filled \"${CMAKE_CURRENT_BINARY_DIR}/install/\${key}/${F_DESTINATION}/${F_NAME}\")
    configure_file(\"${half}\" \"\${filled}\" @ONLY)
    file(INSTALL DESTINATION \"\${folder}\" TYPE FILE FILES \"\${filled}\")")
endfunction()
