# One command-line case of tests/cli: the built program started in a clean
# folder that holds the case's tables, and everything it leaves compared
# with what the case expects, byte for byte. A case is a folder:
#   in/      the folder the program starts in (none: an empty folder)
#   out/     the files the run writes there, new or replaced (none: nothing)
#   console  what the program writes to standard output; @PROGRAM@ stands
#            for the program's file name (quorjet, quorjet.exe)
#   exit     the exit code
#   stdin    what standard input holds (none: it is empty)
#   args     command-line arguments, one a line (none: no arguments)
# Afterwards the folder must hold exactly the files and folders of in/ and
# out/, each file with out/'s bytes where out/ has it and in/'s otherwise:
# nothing else written, nothing left behind. The folder gives its tables in
# its own order, which differs between file systems: the run of "IN: " lines
# that opens the console is compared in sorted order.
# A case named link_* holds symbolic links and runs on POSIX systems only.
# The same cases run through the npm package's command, with node as the
# emulator, in WebAssembly and natively (npm_install.cmake installs both).
#   cmake -DPROGRAM=quorjet -DCASE=tests/cli/road_table -DWORK=dir [-DEMULATOR=wine64] -P cli_case.cmake
cmake_minimum_required(VERSION 3.25)

foreach(required PROGRAM CASE WORK)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "-D${required}=... is missing")
  endif()
endforeach()

# The bytes of `file`, each as two hexadecimal digits and a blank: CMake's
# own text drops the CR of every CR LF, and byte pairs keep a search from
# matching across a byte's edge.
function(read_bytes file out)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# The bytes of `text`, as read_bytes gives them.
function(text_bytes text out)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "\\1 " hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# The console's bytes with the opening "IN: " lines sorted.
function(sorted_names bytes out)
  string(REPLACE "0a " "0a ;" lines "${bytes}")
  set(names)
  set(rest)
  set(in_names TRUE)
  foreach(line IN LISTS lines)
    if(in_names AND line MATCHES "^49 4e 3a 20 ")
      list(APPEND names "${line}")
    else()
      set(in_names FALSE)
      string(APPEND rest "${line}")
    endif()
  endforeach()
  list(SORT names)
  list(JOIN names "" names)
  set(${out} "${names}${rest}" PARENT_SCOPE)
endfunction()

# Byte pairs as readable text for a failure report: CR and LF shown as \r
# and \n (the LF also ending the line), other bytes outside printable ASCII
# as \xHH.
function(shown bytes out)
  string(STRIP "${bytes}" bytes)
  string(REPLACE " " ";" bytes "${bytes}")
  set(text)
  foreach(byte IN LISTS bytes)
    math(EXPR code "0x${byte}")
    if(byte STREQUAL "0d")
      string(APPEND text "\\r")
    elseif(byte STREQUAL "0a")
      string(APPEND text "\\n\n")
    elseif(code GREATER_EQUAL 32 AND code LESS 127 AND NOT byte STREQUAL "5c")
      string(ASCII ${code} char)
      string(APPEND text "${char}")
    else()
      string(APPEND text "\\x${byte}")
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Every file and folder below `folder`, relative to it, hidden ones too.
function(entries folder out)
  set(found)
  if(IS_DIRECTORY "${folder}")
    file(GLOB_RECURSE found LIST_DIRECTORIES true RELATIVE "${folder}" "${folder}/*")
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A misspelt part would be left out of the comparison without a word.
file(GLOB parts RELATIVE "${CASE}" "${CASE}/*")
list(REMOVE_ITEM parts in out console exit stdin args)
if(parts)
  message("${CASE} holds what no case holds: ${parts}")
  message(FATAL_ERROR "not a case")
endif()

set(run "${WORK}/run")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${run}")
if(IS_DIRECTORY "${CASE}/in")
  file(COPY "${CASE}/in/" DESTINATION "${run}")
endif()
set(input "${CASE}/stdin")
if(NOT EXISTS "${input}")
  set(input "${WORK}/stdin")
  file(WRITE "${input}" "")
endif()
set(arguments)
if(EXISTS "${CASE}/args")
  file(STRINGS "${CASE}/args" arguments)
endif()

# Under Wine or qemu, the emulator starts the program.
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" ${arguments} WORKING_DIRECTORY "${run}" INPUT_FILE "${input}"
                OUTPUT_FILE "${WORK}/console" ERROR_VARIABLE errors RESULT_VARIABLE exit_code)

# Text with semicolons, as scripts have, would split a list: the failures
# are gathered as one text.
set(failures "")
file(READ "${CASE}/exit" expected_exit)
string(STRIP "${expected_exit}" expected_exit)
if(NOT exit_code STREQUAL expected_exit)
  string(APPEND failures "\nexit code ${exit_code}, not ${expected_exit}")
endif()

get_filename_component(program_name "${PROGRAM}" NAME)
text_bytes("@PROGRAM@" placeholder)
text_bytes("${program_name}" program_bytes)
read_bytes("${CASE}/console" expected_console)
string(REPLACE "${placeholder}" "${program_bytes}" expected_console "${expected_console}")
read_bytes("${WORK}/console" console)
sorted_names("${expected_console}" sorted_expected)
sorted_names("${console}" sorted_console)
if(NOT sorted_console STREQUAL sorted_expected)
  shown("${console}" console_text)
  shown("${expected_console}" expected_text)
  string(APPEND failures "\nthe console:\n${console_text}\ninstead of:\n${expected_text}")
endif()

entries("${CASE}/in" before)
entries("${CASE}/out" written)
set(expected_entries ${before} ${written})
list(REMOVE_DUPLICATES expected_entries)
list(SORT expected_entries)
entries("${run}" after)
list(SORT after)
set(missing ${expected_entries})
set(extra ${after})
if(after)
  list(REMOVE_ITEM missing ${after})
endif()
if(expected_entries)
  list(REMOVE_ITEM extra ${expected_entries})
endif()
if(missing)
  list(JOIN missing ", " missing)
  string(APPEND failures "\nmissing afterwards: ${missing}")
endif()
if(extra)
  list(JOIN extra ", " extra)
  string(APPEND failures "\nnot expected afterwards: ${extra}")
endif()
foreach(entry IN LISTS expected_entries)
  set(expected "${CASE}/out/${entry}")
  if(NOT EXISTS "${expected}")
    set(expected "${CASE}/in/${entry}")
  endif()
  set(actual "${run}/${entry}")
  if(NOT EXISTS "${actual}")
    continue()
  endif()
  if(IS_DIRECTORY "${expected}" OR IS_DIRECTORY "${actual}")
    if(NOT IS_DIRECTORY "${expected}" OR NOT IS_DIRECTORY "${actual}")
      string(APPEND failures "\n${entry}: a file where a folder belongs, or a folder where a file does")
    endif()
    continue()
  endif()
  file(SHA256 "${expected}" expected_hash)
  file(SHA256 "${actual}" actual_hash)
  if(NOT actual_hash STREQUAL expected_hash)
    read_bytes("${actual}" actual_bytes)
    string(LENGTH "${actual_bytes}" length)
    # A long script is shown by its beginning only.
    if(length GREATER 6000)
      string(SUBSTRING "${actual_bytes}" 0 6000 actual_bytes)
    endif()
    shown("${actual_bytes}" actual_text)
    string(APPEND failures "\n${entry} differs from the case's ${expected}; it holds:\n${actual_text}")
  endif()
endforeach()

if(NOT failures STREQUAL "")
  # Plain text, which CMake's error formatting would wrap and indent.
  message("${failures}\n\nstandard error:\n${errors}")
  message(FATAL_ERROR "The run's folder is kept: ${run}")
endif()
file(REMOVE_RECURSE "${WORK}")
