# Two scripts whose names differ in letter case only, which a Linux folder
# holds and Windows takes for one name: under Wine ReplaceFileW moves the
# old script away and cannot move the new one in, since the other name
# answers for it. The run must report that and keep both versions. The
# folder is made on the host: inside Wine the second name cannot be made.
#   cmake -DPROGRAM=quorjet.exe -DEMULATOR=wine64 -DFOLDER=dir -P win32_letter_case_clash.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
file(WRITE "${FOLDER}/T.qb" "DATA=1 2;\r\n")
file(WRITE "${FOLDER}/T.qb.js" "old T")
file(WRITE "${FOLDER}/t.qb.js" "old t")

execute_process(COMMAND ${EMULATOR} "${PROGRAM}" WORKING_DIRECTORY "${FOLDER}" INPUT_FILE /dev/null
                OUTPUT_VARIABLE console RESULT_VARIABLE exit_code)
if(NOT exit_code EQUAL 1)
  message(FATAL_ERROR "exit code ${exit_code}, console:\n${console}")
endif()
if(NOT console MATCHES "^IN: T\\.qb\nException EInOutError in module [^ ]+ at 00000006\\.\nI/O error [0-9]+\\.\n$")
  message(FATAL_ERROR "not a failure to put the script in place:\n${console}")
endif()

# Every version is still there: the two old ones, one perhaps under the
# run's backup name, and the new one under the run's own.
file(GLOB names RELATIVE "${FOLDER}" "${FOLDER}/*" "${FOLDER}/.*")
set(contents "")
foreach(name ${names})
  file(READ "${FOLDER}/${name}" content)
  if(name MATCHES "^\\.quorjet-[0-9]+\\.tmp$")
    if(NOT content MATCHES "\nDATA=\\[\n1,2;\n\\];\n$")
      message(FATAL_ERROR "${name} is no converted script")
    endif()
    set(content "new")
  elseif(NOT name MATCHES "^(T\\.qb|T\\.qb\\.js|t\\.qb\\.js|\\.quorjet-[0-9]+\\.bak)$")
    message(FATAL_ERROR "${name} is none of the run's")
  endif()
  list(APPEND contents "${content}")
endforeach()
foreach(version "old T" "old t" "new")
  if(NOT version IN_LIST contents)
    message(FATAL_ERROR "${version} is lost; the folder holds ${names}")
  endif()
endforeach()
