# A run over 10002 tables takes exactly 10001 of them: the Windows build's
# version of PathologicalTest.ARunTakesAtMost10001Files. Under Wine every new
# name costs a look through the whole folder, so making 20000 files from
# inside the Windows test binary takes minutes; this script makes the folder
# on the host and starts only the program under Wine. Every table gets an
# old script first, so that the run replaces names that exist and the one
# table left over shows by its old script.
#   cmake -DPROGRAM=quorjet.exe -DEMULATOR=wine64 -DFOLDER=dir -P many_files.cmake
cmake_minimum_required(VERSION 3.25)

set(tables 10002)
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
math(EXPR last "${tables} - 1")
foreach(i RANGE ${last})
  file(WRITE "${FOLDER}/${i}.qb" "DATA=1 2;\r\n")
  file(WRITE "${FOLDER}/${i}.qb.js" "old")
endforeach()

execute_process(COMMAND ${EMULATOR} "${PROGRAM}" WORKING_DIRECTORY "${FOLDER}" INPUT_FILE /dev/null
                OUTPUT_VARIABLE console RESULT_VARIABLE exit_code)
if(NOT exit_code EQUAL 0)
  message(FATAL_ERROR "exit code ${exit_code}")
endif()
# CMake hands over the console and the scripts with their CRs dropped; the
# native test checks the bytes.
string(REGEX MATCHALL "IN: [0-9]+\\.qb\n" named "${console}")
list(LENGTH named count)
if(NOT count EQUAL 10001)
  message(FATAL_ERROR "${count} tables named, not 10001")
endif()
if(NOT console MATCHES "\nNfiles: 10001 Press Enter\n$")
  message(FATAL_ERROR "no summary line for 10001 files")
endif()

# Every script but one is new, all alike and ending in the data; the one
# table left over keeps its old script and was not named.
string(REGEX MATCH "IN: ([0-9]+)\\.qb\n" unused "${console}")
file(READ "${FOLDER}/${CMAKE_MATCH_1}.qb.js" first)
if(NOT first MATCHES "\nNVAR=0;\nDATA=\\[\n1,2;\n\\];\n$")
  message(FATAL_ERROR "${CMAKE_MATCH_1}.qb.js is no converted script")
endif()
set(old "")
foreach(i RANGE ${last})
  file(READ "${FOLDER}/${i}.qb.js" script)
  if(script STREQUAL "old")
    list(APPEND old ${i})
  elseif(NOT script STREQUAL first)
    message(FATAL_ERROR "${i}.qb.js is not the script of its table")
  endif()
endforeach()
list(LENGTH old kept)
if(NOT kept EQUAL 1)
  message(FATAL_ERROR "${kept} tables kept their old script, not 1")
endif()
string(FIND "${console}" "IN: ${old}.qb\n" at)
if(at GREATER_EQUAL 0)
  message(FATAL_ERROR "${old}.qb was named but not converted")
endif()
file(REMOVE_RECURSE "${FOLDER}")
