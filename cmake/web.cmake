# The browser build, configured with Emscripten's emcmake (scripts/web.sh): fplot as
# fplot.js and fplot.wasm beside the page in site/, the same program for Node (headless runs,
# fplot-node.js), and the unit tests of the computing layers run under Node.
# Included by CMakeLists.txt; the native targets (SDL window, fplot-render, packaging) are
# not part of it.

# The font tables come from fontgen built for this machine, since it runs at build time.
set(FPLOT_HOST_CXX c++ CACHE STRING "C++ compiler of the programs the build runs")
set(HOST_FONTGEN ${CMAKE_BINARY_DIR}/host/fontgen)
add_custom_command(
  OUTPUT ${HOST_FONTGEN}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
  COMMAND ${FPLOT_HOST_CXX} -std=c++20 -O1 ${CMAKE_SOURCE_DIR}/tools/fontgen.cpp -o ${HOST_FONTGEN}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/fontgen.cpp
  COMMENT "Building fontgen for this machine"
  VERBATIM)
include(${CMAKE_SOURCE_DIR}/cmake/fonts.cmake)
fplot_font_tables(${HOST_FONTGEN})

# The core as in the native build, with the page's files in place of the signal thread and
# libpng, and without the x86 row kernels and deep zoom. The headless backend stays: the Node
# runs use it.
file(GLOB_RECURSE FPLOT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
list(FILTER FPLOT_SOURCES EXCLUDE REGEX
     "/src/platform/(sdl_backend|open_backend|no_backend|stop_thread|png_file)\\.cpp$")
list(FILTER FPLOT_SOURCES EXCLUDE REGEX "/src/render/(escape_kernels|polynomial_step)_avx[0-9]*\\.cpp$")
# Deep zoom is fplot-render's alone, and MPFR is not built for WebAssembly.
list(FILTER FPLOT_SOURCES EXCLUDE REGEX "/src/deep/|/src/render/deep_rows\\.cpp$")
add_library(fplot_core STATIC ${FPLOT_SOURCES} ${FONTS_CPP})
# The row kernel of WebAssembly's 128-bit SIMD, the only file built with it (no relaxed SIMD:
# no fused multiply-add).
set_source_files_properties(src/render/escape_kernels_simd128.cpp PROPERTIES COMPILE_OPTIONS -msimd128)
target_include_directories(fplot_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
# What the C++ library lacks is given to every file; the AVX2 forms of the batch evaluator
# carry a target attribute that WebAssembly ignores.
target_compile_options(fplot_core PUBLIC -include ${CMAKE_SOURCE_DIR}/cmake/web_compat.h
                       -Wno-ignored-attributes)
target_link_libraries(fplot_core PUBLIC fplot_warnings)
target_compile_definitions(fplot_core PUBLIC FPLOT_VERSION="${PROJECT_VERSION}")

# Link options of every program: memory that grows with posters and histories, exit handlers
# that run (they store the files), and errors as messages rather than aborts.
set(FPLOT_WEB_LINK_OPTIONS -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sEXIT_RUNTIME=1)

# The page's program: Asyncify lets the program's blocking waits sleep and hand the thread to
# the browser; func.krv lives in IndexedDB (IDBFS).
set(SITE_DIR ${CMAKE_BINARY_DIR}/site)
add_executable(fplot ${CMAKE_SOURCE_DIR}/apps/fplot.cpp)
target_link_libraries(fplot PRIVATE fplot_core)
target_link_options(fplot PRIVATE ${FPLOT_WEB_LINK_OPTIONS} -sENVIRONMENT=web -sASYNCIFY=1
                    -sASYNCIFY_STACK_SIZE=65536 -lidbfs.js -sFORCE_FILESYSTEM=1
                    "-sEXPORTED_RUNTIME_METHODS=['FS']"
                    --pre-js ${CMAKE_SOURCE_DIR}/apps/web/page_pre.js)
set_target_properties(fplot PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SITE_DIR} LINK_DEPENDS
                      ${CMAKE_SOURCE_DIR}/apps/web/page_pre.js)
set(PAGE_FILES)
foreach(file index.html page.js page.css)
  add_custom_command(OUTPUT ${SITE_DIR}/${file}
                     COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/apps/web/${file} ${SITE_DIR}/${file}
                     DEPENDS ${CMAKE_SOURCE_DIR}/apps/web/${file} VERBATIM)
  list(APPEND PAGE_FILES ${SITE_DIR}/${file})
endforeach()
# The guide of the page: the manual page fplot(1) as plain text.
add_custom_command(OUTPUT ${SITE_DIR}/guide.txt
                   COMMAND sh -c "groff -man -Tutf8 -P-cbou \"$0\" > \"$1\""
                           ${CMAKE_SOURCE_DIR}/docs/man/fplot.1 ${SITE_DIR}/guide.txt
                   DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/fplot.1 VERBATIM)
list(APPEND PAGE_FILES ${SITE_DIR}/guide.txt)
add_custom_target(page_files ALL DEPENDS ${PAGE_FILES})
add_dependencies(fplot page_files)

# The same program for Node, headless from an input script as on Linux, with the real files
# of the machine (NODERAWFS) and the environment of the shell.
add_executable(fplot-node ${CMAKE_SOURCE_DIR}/apps/fplot.cpp)
target_link_libraries(fplot-node PRIVATE fplot_core)
target_link_options(fplot-node PRIVATE ${FPLOT_WEB_LINK_OPTIONS} -sENVIRONMENT=node
                    -sNODERAWFS=1 --pre-js ${CMAKE_SOURCE_DIR}/apps/web/node_pre.js)
set_target_properties(fplot-node PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/apps/web/node_pre.js)

# Node 20 has a fetch that Emscripten 3.1.6 would use to load the .wasm; its file loader works.
set(FPLOT_NODE node --no-experimental-fetch CACHE STRING "Node with the options the programs need")

if(FPLOT_TESTS)
  enable_testing()
  include(${CMAKE_SOURCE_DIR}/tests/web_tests.cmake)
endif()

# The escape-time frame timed under Node, beside bench/escape_kernels_bench.cpp natively.
if(FPLOT_BENCH)
  add_executable(web_frame_bench ${CMAKE_SOURCE_DIR}/bench/web_frame_bench.cpp)
  target_link_libraries(web_frame_bench PRIVATE fplot_core)
  target_link_options(web_frame_bench PRIVATE ${FPLOT_WEB_LINK_OPTIONS} -sENVIRONMENT=node
                      --pre-js ${CMAKE_SOURCE_DIR}/apps/web/node_pre.js)
endif()

include(${CMAKE_SOURCE_DIR}/cmake/web_threads.cmake)
