# The Windows build started from a folder so deep that its own path is
# longer than MAX_PATH: GetModuleFileNameW cuts such a path short, silently,
# at the end of too small a buffer, and the failure message must still name
# the program. Wine's CreateProcessW starts no program this deep; its
# loader, started on the host, does.
#   cmake -DPROGRAM=quorjet.exe -DEMULATOR=wine64 -DFOLDER=dir -P long_program_path.cmake
cmake_minimum_required(VERSION 3.25)

string(REPEAT a 100 a)
string(REPEAT b 100 b)
string(REPEAT c 100 c)
set(deep "${FOLDER}/${a}/${b}/${c}/quorjet-deep.exe")
file(REMOVE_RECURSE "${FOLDER}")
get_filename_component(folder "${deep}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(COPY_FILE "${PROGRAM}" "${deep}")
# A folder named like a table fails at its opening.
file(MAKE_DIRECTORY "${FOLDER}/x.qb")

execute_process(COMMAND ${EMULATOR} "${deep}" WORKING_DIRECTORY "${FOLDER}" INPUT_FILE /dev/null
                OUTPUT_VARIABLE console RESULT_VARIABLE exit_code)
set(expected "IN: x.qb\r?\nException EInOutError in module quorjet-deep[.]exe at 00000002[.]\nFile access denied[.]\r?\n$")
if(NOT exit_code EQUAL 1 OR NOT console MATCHES "^${expected}")
  message(FATAL_ERROR "exit code ${exit_code}, console:\n${console}")
endif()
file(REMOVE_RECURSE "${FOLDER}")
