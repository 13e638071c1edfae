# CPack runs this twice for each generator. First as its project config
# file, before the generator starts: the tools it runs (strip, which stamps
# a Windows executable with the time) get the source's time as
# SOURCE_DATE_EPOCH. Then as its post-build script, before it moves the
# packages into CPACK_PACKAGE_DIRECTORY: the packages are rewritten into
# the same bytes wherever and whenever the same sources are built, and
# listed in SHA256SUMS there (packaging/reproducible.py), beside the
# platform's npm package of the program, where there is one.
set(script ${CPACK_QUORJET_SOURCE}/packaging/reproducible.py)
if(NOT DEFINED CPACK_PACKAGE_FILES)
  if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    execute_process(COMMAND ${CPACK_QUORJET_PYTHON} ${script} --source ${CPACK_QUORJET_SOURCE} --print-time
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  endif()
else()
  # The platform's npm package, for the quorjet command of the npm package
  # to run natively there, holds the program of the plain archive: the
  # same stripped bytes (packaging/npm_platform.py). It goes first: a list
  # of sums made before CPack moves its packages into place leaves out
  # those that are not there yet.
  if(DEFINED CPACK_QUORJET_NPM_PLATFORM)
    foreach(package IN LISTS CPACK_PACKAGE_FILES)
      if(NOT package MATCHES "[.](tar[.]gz|zip)$")
        continue()
      endif()
      set(unpacked ${CPACK_TOPLEVEL_DIRECTORY}/npm_platform)
      file(REMOVE_RECURSE ${unpacked})
      file(ARCHIVE_EXTRACT INPUT ${package} DESTINATION ${unpacked} PATTERNS ${CPACK_QUORJET_NPM_PROGRAM})
      file(GLOB_RECURSE program ${unpacked}/*)
      execute_process(COMMAND ${CPACK_QUORJET_PYTHON} ${CPACK_QUORJET_SOURCE}/packaging/npm_platform.py
                              --source ${CPACK_QUORJET_SOURCE} --version ${CPACK_PACKAGE_VERSION}
                              --platform ${CPACK_QUORJET_NPM_PLATFORM} --sums ${program} ${CPACK_PACKAGE_DIRECTORY}
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
  execute_process(COMMAND ${CPACK_QUORJET_PYTHON} ${script} --source ${CPACK_QUORJET_SOURCE}
                          --sums ${CPACK_PACKAGE_DIRECTORY} ${CPACK_PACKAGE_FILES}
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
