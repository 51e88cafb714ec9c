# Builds tiny trees with the layers of cmake/Layers.cmake, and runs the
# include check (scripts/check-layers.sh) over each: in "sound" the higher
# layer and its windows use the lower layer and its windows, and it builds
# and passes; in "wrong" the lower layer includes a header of the higher one,
# and in "wrong_window" a window of the lower layer includes a window of the
# higher one: neither may compile, and the check must name the include.
# Run with -DSOURCE=<this folder> -DWORK=<scratch folder> -DMODULE=<Layers.cmake>
# -DCXX=<compiler> -DCHECK=<check-layers.sh>.
file(REMOVE_RECURSE ${WORK})
set(wrong_include_wrong "high/High.h")
set(wrong_include_wrong_window "high/ui/HighWindow.h")
foreach(tree sound wrong wrong_window)
  execute_process(COMMAND bash ${CHECK} ${SOURCE}/${tree}
                  RESULT_VARIABLE checked OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(tree STREQUAL "sound" AND NOT checked EQUAL 0)
    message(FATAL_ERROR "sound: the include check refused a tree that follows the order\n${output}")
  endif()
  if(NOT tree STREQUAL "sound")
    if(NOT checked EQUAL 1 OR NOT output MATCHES "${wrong_include_${tree}}")
      message(FATAL_ERROR "${tree}: the include check did not name the wrong-way include (${checked})\n${output}")
    endif()
  endif()

  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/${tree} -B ${WORK}/${tree} -G Ninja
                          -DLAYERS_MODULE=${MODULE} -DCMAKE_CXX_COMPILER=${CXX}
                  RESULT_VARIABLE configured OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT configured EQUAL 0)
    message(FATAL_ERROR "${tree}: the tree did not configure\n${output}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/${tree}
                  RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(tree STREQUAL "sound")
    if(NOT built EQUAL 0)
      message(FATAL_ERROR "sound: a higher layer using a lower one did not build\n${output}")
    endif()
  else()
    if(built EQUAL 0)
      message(FATAL_ERROR "${tree}: a lower layer including a higher layer's header built")
    endif()
    if(NOT output MATCHES "${wrong_include_${tree}}")
      message(FATAL_ERROR "${tree}: the build failed for another reason\n${output}")
    endif()
  endif()
endforeach()
message(STATUS "a wrong-way include, of the core or of the windows, does not compile and fails the check; the right way builds")
