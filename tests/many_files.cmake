# A run under Wine over a folder of many tables, each with an old script:
# the search goes on through many reads of the folder while the run adds and
# replaces names in it, and every table is converted once, into its own
# script. Under Wine every new name costs a look through the whole folder, so
# the 10002 files of PathologicalTest.ARunTakesAtMost10001Files would take
# minutes; the stop after 10001 files is the portable loop's, which
# ConvertFileTest.ARunStopsAfter10001Files checks in the Windows test binary
# too. This script makes the folder on the host and starts only the program
# under Wine.
#   cmake -DPROGRAM=quorjet.exe -DEMULATOR=wine64 -DFOLDER=dir -P many_files.cmake
cmake_minimum_required(VERSION 3.25)

# Far more directory entries than one read of the folder by Wine's search
# returns.
set(tables 600)
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
math(EXPR last "${tables} - 1")
foreach(i RANGE ${last})
  file(WRITE "${FOLDER}/${i}.qb" "DATA=${i};\r\n")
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
list(REMOVE_DUPLICATES named)
list(LENGTH named distinct)
if(NOT count EQUAL tables OR NOT distinct EQUAL tables)
  message(FATAL_ERROR "${count} tables named, ${distinct} of them different, not ${tables}")
endif()
if(NOT console MATCHES "\nNfiles: ${tables} Press Enter\n$")
  message(FATAL_ERROR "no summary line for ${tables} files")
endif()
foreach(i RANGE ${last})
  file(READ "${FOLDER}/${i}.qb.js" script)
  if(NOT script MATCHES "\nNVAR=0;\nDATA=\\[\n${i};\n\\];\n$")
    message(FATAL_ERROR "${i}.qb.js is not the script of its table")
  endif()
endforeach()
file(REMOVE_RECURSE "${FOLDER}")
