# The runner of tests/cli must notice every kind of difference, or every
# case would pass whatever the program did: each check here spoils a copy of
# one case and expects cli_case.cmake to fail, saying why. The copy as it
# stands must pass.
#   cmake -DPROGRAM=quorjet -DCASE=tests/cli/road_table -DWORK=dir [-DEMULATOR=wine64] -P cli_case_check.cmake
cmake_minimum_required(VERSION 3.25)

set(runner "${CMAKE_CURRENT_LIST_DIR}/cli_case.cmake")
get_filename_component(case_name "${CASE}" NAME)
file(READ "${CASE}/exit" exit_code)
string(STRIP "${exit_code}" exit_code)
file(GLOB scripts RELATIVE "${CASE}/out" "${CASE}/out/*")
list(GET scripts 0 script)

# Each check: its name, then a regular expression for the report.
set(checks
  "unchanged" ""
  "the script's CR LF read as LF" "${script} differs from the case's"
  "the console's CR LF read as LF" "the console:"
  "another exit code" "exit code ${exit_code}, not 7"
  "a file the run does not write" "missing afterwards: extra[.]js"
  "a script the run writes is not expected" "not expected afterwards: ${script}"
  "a misspelt part" "holds what no case holds: stdln"
)
set(failures "")
list(LENGTH checks length)
math(EXPR last "${length} - 1")
foreach(i RANGE 0 ${last} 2)
  list(GET checks ${i} check)
  math(EXPR next "${i} + 1")
  list(GET checks ${next} report)
  set(copy "${WORK}/case")
  file(REMOVE_RECURSE "${WORK}")
  file(MAKE_DIRECTORY "${WORK}")
  file(COPY "${CASE}/" DESTINATION "${copy}")
  # CMake's file(READ) drops the CR of every CR LF: written back, the file
  # has bare LFs.
  if(check STREQUAL "the script's CR LF read as LF")
    file(READ "${copy}/out/${script}" text)
    file(WRITE "${copy}/out/${script}" "${text}")
  elseif(check STREQUAL "the console's CR LF read as LF")
    file(READ "${copy}/console" text)
    file(WRITE "${copy}/console" "${text}")
  elseif(check STREQUAL "another exit code")
    file(WRITE "${copy}/exit" "7\n")
  elseif(check STREQUAL "a file the run does not write")
    file(WRITE "${copy}/out/extra.js" "")
  elseif(check STREQUAL "a script the run writes is not expected")
    file(REMOVE "${copy}/out/${script}")
  elseif(check STREQUAL "a misspelt part")
    file(RENAME "${copy}/stdin" "${copy}/stdln")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DPROGRAM=${PROGRAM} -DEMULATOR=${EMULATOR} -DCASE=${copy}
                          -DWORK=${WORK}/work -P ${runner}
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
  if(report STREQUAL "")
    if(NOT result EQUAL 0)
      string(APPEND failures "\n${check}: the case failed:\n${output}")
    endif()
  elseif(result EQUAL 0)
    string(APPEND failures "\n${check}: the case passed")
  elseif(NOT output MATCHES "${report}")
    string(APPEND failures "\n${check}: the report does not say \"${report}\":\n${output}")
  endif()
endforeach()

if(NOT failures STREQUAL "")
  message("${failures}")
  message(FATAL_ERROR "the runner let a difference in ${case_name} pass")
endif()
file(REMOVE_RECURSE "${WORK}")
