# The unit tests of the computing layers (complex, formula, palette, render) built for
# WebAssembly and run under Node, with GoogleTest compiled from Debian's sources. Included by
# cmake/web.cmake. Tests that start programs or threads are filtered out (tests/README.md).
set(FPLOT_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian googletest)")
add_subdirectory(${FPLOT_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(WEB_TEST_DIR ${CMAKE_SOURCE_DIR}/tests)
add_library(fplot_web_test_support STATIC ${WEB_TEST_DIR}/support/in_process.cpp
                                          ${WEB_TEST_DIR}/support/e2e.cpp
                                          ${WEB_TEST_DIR}/support/child_process.cpp)
target_include_directories(fplot_web_test_support PUBLIC ${WEB_TEST_DIR})
target_link_libraries(fplot_web_test_support PUBLIC fplot_core gtest)
# No program can be started from WebAssembly: the harness's runs fail, and the tests that
# use them are left out below.
target_compile_definitions(fplot_web_test_support PUBLIC FPLOT_BINARY="fplot"
                           FPLOT_RENDER_BINARY="fplot-render" FPLOT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

file(GLOB WEB_TEST_SOURCES CONFIGURE_DEPENDS ${WEB_TEST_DIR}/unit/complex_*_test.cpp
     ${WEB_TEST_DIR}/unit/complex_test.cpp ${WEB_TEST_DIR}/unit/formula_*_test.cpp
     ${WEB_TEST_DIR}/unit/palette_*test.cpp ${WEB_TEST_DIR}/unit/render_*_test.cpp)
# Left out: the pool's own tests, which start threads this single-threaded build has not; the
# option tests, which use std::ranges algorithms its C++ library lacks; the PNG writer and the
# image producer of fplot-render (with its deep zoom), which are not part of the browser build.
# The fault tests run: the build keeps the status flags in software (src/fpfault/flagged.h).
list(FILTER WEB_TEST_SOURCES EXCLUDE REGEX
     "/(render_worker_pool|formula_options|render_png_deflate|render_image_rows)_test\\.cpp$")
list(REMOVE_DUPLICATES WEB_TEST_SOURCES)
foreach(src ${WEB_TEST_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(web_${name} ${src})
  target_link_libraries(web_${name} PRIVATE fplot_web_test_support gtest_main)
  target_link_options(web_${name} PRIVATE ${FPLOT_WEB_LINK_OPTIONS} -sENVIRONMENT=node
                      -sNODERAWFS=1 --pre-js ${CMAKE_SOURCE_DIR}/apps/web/node_pre.js)
  add_test(NAME web_${name} COMMAND ${FPLOT_NODE} $<TARGET_FILE:web_${name}>)
  set_tests_properties(web_${name} PROPERTIES LABELS web TIMEOUT 900)
endforeach()
