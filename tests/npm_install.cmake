# Installs the npm package for the command-line cases run through its
# command (cli_case.cmake with the command as the program and node as the
# emulator), offline from its tarball, into two folders: FOLDER/wasm, the
# package alone, whose command runs in WebAssembly, and FOLDER/native,
# with this platform's package of PROGRAM beside it, packed as the release
# packs its own (packaging/npm_platform.py).
#   cmake -DNODE=node -DNPM=npm -DPYTHON=python3 -DSOURCE=. -DVERSION=1.0.0 -DPROGRAM=quorjet
#         -DTARBALL=quorjet-1.0.0.tgz -DFOLDER=dir -P npm_install.cmake
cmake_minimum_required(VERSION 3.25)

foreach(required NODE NPM PYTHON SOURCE VERSION PROGRAM TARBALL FOLDER)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "-D${required}=... is missing")
  endif()
endforeach()

execute_process(COMMAND ${NODE} -p "`\${process.platform}-\${process.arch}`"
                OUTPUT_VARIABLE platform OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}/wasm" "${FOLDER}/native")
execute_process(COMMAND ${PYTHON} ${SOURCE}/packaging/npm_platform.py --source ${SOURCE} --version ${VERSION}
                        --platform ${platform} ${PROGRAM} ${FOLDER}
                COMMAND_ERROR_IS_FATAL ANY)
foreach(kind wasm native)
  set(tarballs ${TARBALL})
  if(kind STREQUAL "native")
    list(APPEND tarballs ${FOLDER}/quorjet-${platform}-${VERSION}.tgz)
  endif()
  execute_process(COMMAND ${NPM} install --no-audit --no-fund --offline --silent ${tarballs}
                  WORKING_DIRECTORY "${FOLDER}/${kind}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
