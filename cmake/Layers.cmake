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

# The windows of each folder, the sources of its ui/ subfolder, build into a
# library of their own, vellamora_<folder>_ui, in the same order: each links
# its folder's core library, the window library right below it and the
# toolkit, and so sees the headers of its own folder and of the folders
# below, windows included, and no other. A window that includes a header of a
# folder above its own does not compile. A folder without windows makes no
# library.
#
# vellamora_add_window_layers(<toolkit target> <lowest> ... <highest>) makes
# them after vellamora_add_layers, and lists them lowest first in
# VELLAMORA_WINDOW_LIBRARIES.
function(vellamora_add_window_layers toolkit)
  set(libraries "")
  set(below "")
  foreach(layer IN LISTS ARGN)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${layer}/ui/*.cpp)
    if(NOT sources)
      continue()
    endif()
    set(target vellamora_${layer}_ui)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC vellamora_${layer} ${below} ${toolkit})
    list(APPEND libraries ${target})
    set(below ${target})
  endforeach()
  set(VELLAMORA_WINDOW_LIBRARIES ${libraries} PARENT_SCOPE)
endfunction()
