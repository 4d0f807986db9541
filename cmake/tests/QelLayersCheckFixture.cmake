# Runs QelLayersCheck.cmake over the small tree in layers_fixture, which holds one include of each kind
# the check refuses beside includes it allows, and checks that it fails naming exactly the refused ones.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}/layers_fixture
          -P ${CMAKE_CURRENT_LIST_DIR}/../QelLayersCheck.cmake
  RESULT_VARIABLE status ERROR_VARIABLE report OUTPUT_QUIET)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with wrong-way includes")
endif()
set(expected
  "brisk/include/brisk/src/frame.h: \"brisk/src/frame.h\" would also name brisk/src/frame.h of the project root"
  "gui/core/widget.h: \"game/app/gamesystem.h\" is a header of the game, above the GUI layer"
  "brisk/src/frame.cpp: \"../include/brisk/src/frame.h\" is named from the including file, not from the project root"
  "brisk/src/frame.cpp: \"frame.h\" is named from the including file, not from the project root"
  "engine/foundation/src/log.cpp: \"brisk/fw/util/md5.h\" is a header of the framework, above the engine"
  "platform/os/file.cpp: \"mkmedia/soundmanager.h\" is a header of the media library, above the platform layer")
list(LENGTH expected count)
if(NOT report MATCHES "${count} faults in the layers' includes")
  message(FATAL_ERROR "expected ${count} faults, the check said:\n${report}")
endif()
foreach(line IN LISTS expected)
  string(FIND "${report}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not report\n  ${line}\nit said:\n${report}")
  endif()
endforeach()
