# Keeps one Wine server running while the tests run under Wine. Left to
# itself, the server stops a few seconds after its last program ends, and a
# program started as it stops fails at once ("wine client error ...
# Connection reset by peer"): with tests starting one after another, now and
# then one of them did.
#   cmake -DWINE=wine64 -DWINESERVER=wineserver -DMARKER=file -DACTION=start|stop -P wine_server.cmake
# `start` starts a server that stays (waiting first, up to a while, for one
# that is about to stop, such as the one the listing of the tests started)
# and leaves MARKER, or finds the one MARKER says it started still running
# (CTest may set a fixture up again for a test it repeats); `stop` stops the
# server only where MARKER says that `start` started it, so that a server
# someone else keeps stays.
cmake_minimum_required(VERSION 3.25)

# wineserver -p exits 0 having started a server that stays, 2 where one runs.
# The server goes on in the background with the streams it was given: not
# this script's, whose end CTest waits for.
function(start_server result)
  execute_process(COMMAND "${WINESERVER}" -p RESULT_VARIABLE status
                  INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
  set(${result} "${status}" PARENT_SCOPE)
endfunction()

if(ACTION STREQUAL "start")
  start_server(status)
  if(status EQUAL 2 AND NOT EXISTS "${MARKER}")
    execute_process(COMMAND "${WINESERVER}" -w TIMEOUT 30)
    start_server(status)
  endif()
  if(status EQUAL 0)
    # Wine's own background programs start with the first program and live
    # as long as the server: started here, they keep no test's streams open.
    execute_process(COMMAND "${WINE}" cmd /c exit TIMEOUT 300
                    INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
    file(WRITE "${MARKER}" "")
  elseif(NOT EXISTS "${MARKER}")
    message(STATUS "another Wine server runs on: the tests use it as it is")
  endif()
elseif(ACTION STREQUAL "stop")
  if(EXISTS "${MARKER}")
    execute_process(COMMAND "${WINESERVER}" -k)
    file(REMOVE "${MARKER}")
  endif()
else()
  message(FATAL_ERROR "ACTION is start or stop")
endif()
