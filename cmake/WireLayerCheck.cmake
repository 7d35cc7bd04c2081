# The wire layer (every file under src/link/: the drivers, the output buffer, the message decoder,
# the setup exchange) sees only itself and the ground floor of the core. It includes nothing of the
# job, the window, the machine commands, the machine-selection panel or the program object; what it
# has to tell them goes through the events of link/LinkEvents.h.
#
# Included by the top CMakeLists.txt (a breach fails the configure step), and run as a test with
#   cmake -DLUMARK_SOURCE_DIR=<tree> -P cmake/WireLayerCheck.cmake
# so that a breach fails the tests without a new configure. See docs/layers.md.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
if(NOT LUMARK_SOURCE_DIR)
  set(LUMARK_SOURCE_DIR ${CMAKE_SOURCE_DIR})
endif()

# The ground floor: plain data and the outside world's seams, which include nothing above them.
set(wire_ground
  core/FileSystem.h core/PictureCodec.h core/Platform.h core/PrivateDirectory.h core/Rounding.h
  core/State.h core/Ticks.h core/Truth.h)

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
if(wire_breaches)
  list(JOIN wire_breaches "\n  " wire_breaches_text)
  message(FATAL_ERROR "The wire layer reaches above itself:\n  ${wire_breaches_text}")
endif()
