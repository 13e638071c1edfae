# Run by CPack after each generator (CPACK_POST_BUILD_SCRIPTS), before it
# moves the packages into CPACK_PACKAGE_DIRECTORY: makes them the same bytes
# wherever and whenever the same sources are built, and lists them in
# SHA256SUMS there.
execute_process(COMMAND ${CPACK_QUORJET_PYTHON} ${CPACK_QUORJET_SOURCE}/packaging/reproducible.py
                        --source ${CPACK_QUORJET_SOURCE} --sums ${CPACK_PACKAGE_DIRECTORY} ${CPACK_PACKAGE_FILES}
                COMMAND_ERROR_IS_FATAL ANY)
