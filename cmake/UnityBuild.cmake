# Files that compile on their own rather than in their target's batches: each shares a file-private
# name (an anonymous-namespace helper, a `using namespace`) with a neighbour of its target. Giving
# the name a distinct spelling is the fix; an entry goes once its file builds in the batch.
#   <target> <source file, relative to the top>
set(ORVEL_COMPILED_ALONE
)

function(orvel_apply_compiled_alone)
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
