# Files that compile on their own rather than in their target's batches: each shares a file-private
# name (an anonymous-namespace helper, a `using namespace`) with a neighbour of its target. Giving
# the name a distinct spelling is the fix; an entry goes once its file builds in the batch.
#   <target> <source file, relative to the top>
set(ORVEL_COMPILED_ALONE
  AdapterUsbEmulatedBusTests adapter/usb/tests/EmulatedDetectionTest.cpp
  BorrinCoreTests utility-lib/tests/FileIconViewTest.cpp
  IcaHostTests platform/icahost/tests/browser_protocol_test.cpp
  KondraCore notifier-libs/download/src/PathStrings.cpp
  KondraCoreTests notifier-libs/download/tests/KondraDownloadTest.cpp
  LumetraApplicationTests wizard/tests/EasySetupTest.cpp
  LumetraCoreTests wizard/tests/ProfileRulesTest.cpp
  OrvelFoundationTests platform/foundation/tests/strings_table_test.cpp
  OrvelUiTests platform/ui/tests/print_operation_test.cpp
  OrvelUiTests platform/ui/tests/print_panel_test.cpp
  OvRSSLib notifier-libs/feeds/src/FeedRecords.cpp
  OvbKestonRTLTests rtl/tests/OvvStringFunctionsTest.cpp
  OvtTarrow3CoreTests transfer-plugin/tests/StampInPlaceTest.cpp
  Pelta10Core imaging/src/PeltaErrorAppend.cpp
  Pelta10CoreTests imaging/tests/PeltaFilterChainTest.cpp
  PtpipCameraSimTests tools/ptpip-camera-sim/tests/DevicePropertiesTest.cpp
  QuillonEngineTests notifier/tests/QNRSSProcessControllerTest.cpp
  SweeptorCore uninstaller/src/ErrorEcho.cpp
  SweeptorCoreTests uninstaller/tests/TerminateControllerTest.cpp
  ptpip_camera_sim_core tools/ptpip-camera-sim/src/FaultPlan.cpp
)

# Targets where most files hold a private name of the same spelling (each page's self-registration).
set(ORVEL_TARGETS_FILE_BY_FILE
  LumetraPages
)

function(orvel_apply_compiled_alone)
  foreach(target ${ORVEL_TARGETS_FILE_BY_FILE})
    set_property(TARGET ${target} PROPERTY UNITY_BUILD OFF)
  endforeach()
  set(entries ${ORVEL_COMPILED_ALONE})
  while(entries)
    list(POP_FRONT entries target file)
    if(NOT TARGET ${target})
      message(FATAL_ERROR "cmake/UnityBuild.cmake names ${target}, which no longer exists")
    endif()
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${file})
      message(FATAL_ERROR "cmake/UnityBuild.cmake names ${file}, which no longer exists")
    endif()
    set_source_files_properties(${CMAKE_SOURCE_DIR}/${file} TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endwhile()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orvel_apply_compiled_alone)
