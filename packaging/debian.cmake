# The Debian package: quorjet_<version>_amd64.deb (arm64 from the ARM64
# cross build), the program in /usr/bin, its libraries' packages found by
# dpkg-shlibdeps.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps knows the build machine's libraries only: the cross build
  # is linked statically and needs none. Its architecture is Debian's name
  # for the target processor.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/static.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME quorjet)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  else()
    message(FATAL_ERROR "No Debian architecture is known for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "quorjet developers <quorjet@example.org>")
set(CPACK_PACKAGE_CONTACT "quorjet@example.org")
# CPack puts the summary above these lines and indents them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "quorjet is a console program for people who publish statistics on the web.
Started in a folder, it converts every table file there (*.qb: keyword
lines that describe a statistical table, then its numbers) into a
JavaScript file beside it (name.qb.js) that declares the table for web
pages. It takes no options and reads no settings.")
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
