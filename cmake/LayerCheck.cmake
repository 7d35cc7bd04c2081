# Two rules of the layers (docs/layers.md):
# - The wire layer (every file under src/link/: the drivers, the output buffer, the message decoder,
#   the setup exchange) sees only itself and the ground floor of the core. It includes nothing of the
#   job, the window, the machine commands, the machine-selection panel or the program object; what it
#   has to tell them goes through the events of link/LinkEvents.h.
# - The families (src/core, src/link, src/selection, src/machine, src/picture, src/job, src/settings,
#   src/diagnostics) get references to the parts they use: none includes the program object that
#   assembles them, nor anything that stands above them (the dry run, the Qt view, the application).
#
# Included by the top CMakeLists.txt (a breach fails the configure step), and run as a test with
#   cmake -DLUMARK_SOURCE_DIR=<tree> -P cmake/LayerCheck.cmake
# so that a breach fails the tests without a new configure. See docs/layers.md.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
if(NOT LUMARK_SOURCE_DIR)
  set(LUMARK_SOURCE_DIR ${CMAKE_SOURCE_DIR})
endif()

# The ground floor: plain data and the outside world's seams, which include nothing above them.
set(wire_ground
  core/FileSystem.h core/MachineLink.h core/PictureCodec.h core/Platform.h core/PrivateDirectory.h
  core/Rounding.h core/State.h core/Ticks.h core/Truth.h core/WindowPlace.h)

file(GLOB_RECURSE wire_files RELATIVE ${LUMARK_SOURCE_DIR}/src
  ${LUMARK_SOURCE_DIR}/src/link/*.h ${LUMARK_SOURCE_DIR}/src/link/*.cpp)
set(wire_breaches "")
foreach(file IN LISTS wire_files wire_ground)
  if(NOT EXISTS ${LUMARK_SOURCE_DIR}/src/${file})
    continue()
  endif()
  file(STRINGS ${LUMARK_SOURCE_DIR}/src/${file} include_lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS include_lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
    if(included MATCHES "^link/" OR included IN_LIST wire_ground)
      continue()
    endif()
    list(APPEND wire_breaches "src/${file} includes ${included}")
  endforeach()
endforeach()

set(family_folders core link selection machine picture job settings diagnostics)
set(family_globs "")
foreach(folder IN LISTS family_folders)
  list(APPEND family_globs ${LUMARK_SOURCE_DIR}/src/${folder}/*.h ${LUMARK_SOURCE_DIR}/src/${folder}/*.cpp)
endforeach()
file(GLOB_RECURSE family_files RELATIVE ${LUMARK_SOURCE_DIR}/src ${family_globs})
set(family_breaches "")
foreach(file IN LISTS family_files)
  file(STRINGS ${LUMARK_SOURCE_DIR}/src/${file} include_lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS include_lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
    if(included MATCHES "^(program|estimate|qtpicture|ui|app)/")
      list(APPEND family_breaches "src/${file} includes ${included}")
    endif()
  endforeach()
endforeach()

set(layer_breaches "")
if(wire_breaches)
  list(JOIN wire_breaches "\n  " wire_breaches_text)
  string(APPEND layer_breaches "The wire layer reaches above itself:\n  ${wire_breaches_text}\n")
endif()
if(family_breaches)
  list(JOIN family_breaches "\n  " family_breaches_text)
  string(APPEND layer_breaches "A family reaches above the families:\n  ${family_breaches_text}\n")
endif()
if(layer_breaches)
  message(FATAL_ERROR "${layer_breaches}")
endif()
