# orvel_uninstall_module(<name> PRODUCT <product name>
#                        [PATHS <path>...] [LIBRARIES <file>...]
#                        [DAEMONS <unit>=<unit file>...] [APPLICATIONS <bundle identifier>...]
#                        [PRE_UNINSTALL <script>] [POST_UNINSTALL <script>])
# Lays a product module <name>.ovuninst out in lib/orvel/Uninstall, where Sweeptor finds it: its
# DATA.plist lists the product's paths (relative ones below the prefix given at install time,
# absolute ones as they stand), its shared libraries (file names in lib/orvel), the daemons to
# stop (a systemd unit and its unit file below the prefix) and the applications to quit.
function(orvel_uninstall_module name)
  cmake_parse_arguments(M "" "PRODUCT;PRE_UNINSTALL;POST_UNINSTALL" "PATHS;LIBRARIES;DAEMONS;APPLICATIONS" ${ARGN})
  set(folder lib/orvel/Uninstall/${name}.ovuninst)
  set(paths "")
  foreach(path ${M_PATHS})
    if(NOT IS_ABSOLUTE "${path}")
      set(path "@ORVEL_PREFIX@/${path}")
    endif()
    string(APPEND paths "\t\t<string>${path}</string>\n")
  endforeach()
  foreach(library ${M_LIBRARIES})
    string(APPEND paths "\t\t<string>@ORVEL_BUNDLES@/${library}</string>\n")
  endforeach()
  set(processes "")
  foreach(daemon ${M_DAEMONS})
    string(REPLACE "=" ";" parts "${daemon}")
    list(GET parts 0 unit)
    list(GET parts 1 unit_file)
    string(APPEND processes "\t\t<dict>\n\t\t\t<key>DaemonLaunchctlIdentifier</key>\n\t\t\t<string>${unit}</string>\n"
                            "\t\t\t<key>DaemonLaunchctlPlist</key>\n\t\t\t<string>@ORVEL_PREFIX@/${unit_file}</string>\n\t\t</dict>\n")
  endforeach()
  foreach(identifier ${M_APPLICATIONS})
    string(APPEND processes "\t\t<dict>\n\t\t\t<key>AppIdentifier</key>\n\t\t\t<string>${identifier}</string>\n\t\t</dict>\n")
  endforeach()
  set(template ${CMAKE_CURRENT_BINARY_DIR}/${name}.ovuninst/DATA.plist.in)
  file(WRITE ${template} "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">
<plist version=\"1.0\">
<dict>
\t<key>ProductName</key>
\t<string>${M_PRODUCT}</string>
\t<key>TerminateProcesses</key>
\t<array>
${processes}\t</array>
\t<key>UninstallPaths</key>
\t<array>
${paths}\t</array>
</dict>
</plist>
")
  orvel_install_file(${template} NAME DATA.plist DESTINATION ${folder})
  foreach(tool PRE_UNINSTALL POST_UNINSTALL)
    if(M_${tool})
      string(TOLOWER ${tool} tool_name)
      string(REPLACE "_" "-" tool_name ${tool_name})
      configure_file(${M_${tool}} ${ORVEL_STAGE}/${folder}/${tool_name} COPYONLY
                     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
      install(PROGRAMS ${M_${tool}} DESTINATION ${folder} RENAME ${tool_name})
    endif()
  endforeach()
endfunction()
