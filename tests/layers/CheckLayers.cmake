# Builds two tiny trees with the layers of cmake/Layers.cmake: in "sound" the
# higher layer uses the lower one and it builds; in "wrong" the lower layer
# includes a header of the higher one, and it must not compile.
# Run with -DSOURCE=<this folder> -DWORK=<scratch folder> -DMODULE=<Layers.cmake> -DCXX=<compiler>.
file(REMOVE_RECURSE ${WORK})
foreach(tree sound wrong)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/${tree} -B ${WORK}/${tree} -G Ninja
                          -DLAYERS_MODULE=${MODULE} -DCMAKE_CXX_COMPILER=${CXX}
                  RESULT_VARIABLE configured OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT configured EQUAL 0)
    message(FATAL_ERROR "${tree}: the tree did not configure\n${output}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/${tree}
                  RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(tree STREQUAL "sound" AND NOT built EQUAL 0)
    message(FATAL_ERROR "sound: a higher layer using a lower one did not build\n${output}")
  endif()
  if(tree STREQUAL "wrong")
    if(built EQUAL 0)
      message(FATAL_ERROR "wrong: a lower layer including a higher layer's header built")
    endif()
    if(NOT output MATCHES "high/High.h")
      message(FATAL_ERROR "wrong: the build failed for another reason\n${output}")
    endif()
  endif()
endforeach()
message(STATUS "a wrong-way include does not compile; the right way builds")
