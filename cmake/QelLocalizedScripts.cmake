# Every scenario script of a script folder has its localised copy in its "localized" folder: a
# script with lines to read (a <message>) other than the system script ("__system__*.xml", whose
# English copy lies beside it) and without localized/<name>.xml would play its Japanese lines in the
# English game, so the data build stops and names it.
#
# include()d by the demo's data build with QEL_SCRIPT_FOLDER set, or run alone:
#   cmake -DQEL_SCRIPT_FOLDER=<folder> -P cmake/QelLocalizedScripts.cmake

function(qel_check_localized_scripts folder)
  file(GLOB scripts ${folder}/*.xml)
  set(missing)
  foreach(script ${scripts})
    get_filename_component(name ${script} NAME)
    if(name MATCHES "^__system__")
      continue()
    endif()
    file(STRINGS ${script} lines REGEX "<message[ />]" LIMIT_COUNT 1)
    if(lines AND NOT EXISTS ${folder}/localized/${name})
      list(APPEND missing ${name})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " names)
    message(FATAL_ERROR "scenario scripts without their localised copy in ${folder}/localized: ${names}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND QEL_SCRIPT_FOLDER)
  qel_check_localized_scripts(${QEL_SCRIPT_FOLDER})
endif()
