# One static library per subsystem folder, vellamora_<folder>, built from the
# folder's sources outside ui/. Each links the library right below it in the
# order given, and so sees the headers of every library below, and no other:
# its include path holds only an include root of its own, a folder in the
# build tree with one link named after the subsystem. A source that includes
# a header of a library above its own does not compile.
#
# vellamora_add_layers(<lowest> ... <highest>) makes them; a folder without
# sources yet gives an interface library, so the chain stays whole.
function(vellamora_add_layers)
  set(below "")
  foreach(layer IN LISTS ARGN)
    set(root ${CMAKE_BINARY_DIR}/layers/${layer})
    file(MAKE_DIRECTORY ${root})
    if(NOT EXISTS ${root}/${layer})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${layer} ${root}/${layer} SYMBOLIC)
    endif()

    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${layer}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/ui/")
    set(target vellamora_${layer})
    if(sources)
      add_library(${target} STATIC ${sources})
      set(scope PUBLIC)
    else()
      add_library(${target} INTERFACE)
      set(scope INTERFACE)
    endif()
    target_include_directories(${target} ${scope} ${root})
    if(below)
      target_link_libraries(${target} ${scope} ${below})
    endif()
    # The project's warnings (cmake/Warnings.cmake), where it has them: the
    # small trees of the layer check include this file without them.
    if(TARGET vellamora_warnings AND sources)
      target_link_libraries(${target} PRIVATE vellamora_warnings)
    endif()
    set(below ${target})
  endforeach()
endfunction()
