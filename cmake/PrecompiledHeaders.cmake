# Precompiled headers: most of a source's compile time goes to parsing the
# standard library, the window toolkit and the test framework again for every
# file. Each kind of target below parses them once and every target of that
# kind reuses the result (the reusing targets share their compile flags).
# Only headers of other projects are precompiled: a change to our own headers
# rebuilds what includes them, nothing more.
#
#   vellamora_precompile_headers(<target> core|ui|tests|ui_tests)
#
# A target of a kind reuses the headers of that kind's first target; the
# first is the one the kind's headers are compiled for. Off with
# -DVELLAMORA_PRECOMPILED_HEADERS=OFF (a source then still has to include
# what it uses: the precompiled headers come first, so a missing include
# hides behind them only while they are on).

set(VELLAMORA_PCH_STANDARD
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <cwchar>
  <cwctype> <filesystem> <fstream> <functional> <iterator> <limits> <map> <memory> <mutex> <optional>
  <set> <sstream> <stdexcept> <string> <string_view> <system_error> <thread> <utility> <vector>)
set(VELLAMORA_PCH_TOOLKIT
  <wx/wx.h> <wx/listctrl.h> <wx/notebook.h> <wx/xrc/xmlres.h> <wx/tglbtn.h> <wx/valtext.h>
  <wx/dcbuffer.h> <wx/evtloop.h> <wx/clipbrd.h> <wx/filename.h>)
set(VELLAMORA_PCH_TESTS <gtest/gtest.h> <regex>)

function(vellamora_precompile_headers target kind)
  if(NOT VELLAMORA_PRECOMPILED_HEADERS)
    return()
  endif()
  get_property(first GLOBAL PROPERTY VELLAMORA_PCH_FIRST_${kind})
  if(first)
    target_precompile_headers(${target} REUSE_FROM ${first})
    return()
  endif()
  set_property(GLOBAL PROPERTY VELLAMORA_PCH_FIRST_${kind} ${target})
  set(headers ${VELLAMORA_PCH_STANDARD})
  if(kind MATCHES "ui")
    list(APPEND headers ${VELLAMORA_PCH_TOOLKIT})
  endif()
  if(kind MATCHES "tests")
    list(APPEND headers ${VELLAMORA_PCH_TESTS})
  endif()
  if(kind STREQUAL "ui_tests")
    list(APPEND headers <wx/uiaction.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
