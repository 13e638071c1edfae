# The web build (the converter in WebAssembly, the page and the npm
# package), made for the tests as a build of its own beside a native one,
# with the web preset's settings, so that it can be the web preset's own
# folder: quorjet_web_build(target binary_dir). Emscripten finds its acorn
# through NODE_PATH when Node.js is not Debian's.
include(ExternalProject)
function(quorjet_web_build target binary_dir)
  set(with_node_path ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
  # Configured at every build, not once, and not ExternalProject's own
  # binary folder, which it makes only once and starts each step in: the
  # folder may have been removed or made afresh by the web preset since.
  ExternalProject_Add(${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    CONFIGURE_COMMAND ""
    BUILD_COMMAND ${with_node_path} ${CMAKE_COMMAND} -S <SOURCE_DIR> -B ${binary_dir} -G ${CMAKE_GENERATOR}
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/emscripten.cmake -DCMAKE_BUILD_TYPE=Release
      -DBUILD_TESTING=OFF -DQUORJET_WERROR=${QUORJET_WERROR}
    COMMAND ${with_node_path} ${CMAKE_COMMAND} --build ${binary_dir} --target all npm_package
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
endfunction()
