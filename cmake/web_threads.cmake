# The threaded browser build: the core compiled again with Emscripten's pthreads, so that the
# worker pool runs on Web Workers, for the page where it is cross-origin isolated
# (site/fplot-mt.js, which apps/web/page.js loads there) and for Node (fplot-node-mt.js), with
# the tests of the pool and of the renders at several thread counts under Node.
# Included by cmake/web.cmake after the one-thread targets, whose files and options it copies:
# objects with shared memory and those without cannot be linked together.

# The core with the one-thread core's sources and options, plus -pthread.
get_target_property(core_sources fplot_core SOURCES)
add_library(fplot_core_mt STATIC ${core_sources})
foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES LINK_LIBRARIES
                 INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_DEFINITIONS
                 INTERFACE_INCLUDE_DIRECTORIES INTERFACE_LINK_LIBRARIES)
  get_target_property(value fplot_core ${property})
  if(value)
    set_property(TARGET fplot_core_mt PROPERTY ${property} ${value})
  endif()
endforeach()
target_compile_options(fplot_core_mt PUBLIC -pthread)
# Growing memory costs the JavaScript side a check of its views at each access, which only the
# page's drawing and files make.
target_link_options(fplot_core_mt PUBLIC -pthread -Wno-pthreads-mem-growth)
# The generated font tables are made once, by the one-thread core's build.
add_dependencies(fplot_core_mt fplot_core)
# The pool catches the error of a thread the system refused, so its file of the threaded core
# is built with exceptions, and its programs are linked with them; the rest of the code, as in
# the one-thread build, has none, so its calls pay nothing for them.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/render/worker_pool.cpp APPEND PROPERTY COMPILE_OPTIONS
             $<$<STREQUAL:$<TARGET_PROPERTY:NAME>,fplot_core_mt>:-fexceptions>)
target_link_options(fplot_core_mt INTERFACE -fexceptions)

# Link options of the threaded programs: Emscripten's pool of Web Workers is loaded before
# main() runs, as many as threads_pre.js says; a thread asked for beyond them is refused
# (EAGAIN) rather than waiting for a worker that the blocked main thread could never start, and
# the worker pool keeps the threads it got. The main thread's short waits for the pool are
# allowed without Emscripten's warning (threads_library.js). (SHELL: keeps CMake from merging
# the second --pre-js into the first.)
set(FPLOT_THREADED_LINK_OPTIONS "-sPTHREAD_POOL_SIZE=fplotPoolWorkers()"
    -sPTHREAD_POOL_SIZE_STRICT=2 "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/apps/web/threads_pre.js"
    --js-library ${CMAKE_SOURCE_DIR}/apps/web/threads_library.js)

# A program of the threaded build: `like`'s sources and link options with the threaded core.
function(fplot_threaded_program name like)
  get_target_property(sources ${like} SOURCES)
  get_target_property(options ${like} LINK_OPTIONS)
  get_target_property(depends ${like} LINK_DEPENDS)
  # The page's build runs in workers too.
  list(TRANSFORM options REPLACE "^-sENVIRONMENT=web$" "-sENVIRONMENT=web,worker")
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE fplot_core_mt)
  target_link_options(${name} PRIVATE ${options} ${FPLOT_THREADED_LINK_OPTIONS})
  get_target_property(output_dir ${like} RUNTIME_OUTPUT_DIRECTORY)
  if(output_dir)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${output_dir})
  endif()
  set_target_properties(${name} PROPERTIES LINK_DEPENDS
                        "${depends};${CMAKE_SOURCE_DIR}/apps/web/threads_pre.js;${CMAKE_SOURCE_DIR}/apps/web/threads_library.js")
endfunction()

fplot_threaded_program(fplot-mt fplot)
add_dependencies(fplot-mt page_files)
fplot_threaded_program(fplot-node-mt fplot-node)

# The tests of the pool and of the renders at several thread counts, under Node with the
# threaded core, GoogleTest built again with -pthread for them. FPLOT_THREADS=8 loads the 7
# workers that their largest count needs.
if(FPLOT_TESTS)
  set(GTEST_DIR ${FPLOT_GTEST_SOURCE}/googletest)
  add_library(gtest_mt STATIC ${GTEST_DIR}/src/gtest-all.cc)
  target_include_directories(gtest_mt PUBLIC ${GTEST_DIR}/include PRIVATE ${GTEST_DIR})
  target_compile_options(gtest_mt PUBLIC -pthread)
  add_library(gtest_main_mt STATIC ${GTEST_DIR}/src/gtest_main.cc)
  target_link_libraries(gtest_main_mt PUBLIC gtest_mt)

  get_target_property(support_sources fplot_web_test_support SOURCES)
  get_target_property(support_definitions fplot_web_test_support COMPILE_DEFINITIONS)
  add_library(fplot_web_test_support_mt STATIC ${support_sources})
  target_include_directories(fplot_web_test_support_mt PUBLIC ${WEB_TEST_DIR})
  target_compile_definitions(fplot_web_test_support_mt PUBLIC ${support_definitions})
  target_link_libraries(fplot_web_test_support_mt PUBLIC fplot_core_mt gtest_mt)

  foreach(name render_worker_pool_test render_threads_test)
    add_executable(web_mt_${name} ${WEB_TEST_DIR}/unit/${name}.cpp)
    target_link_libraries(web_mt_${name} PRIVATE fplot_web_test_support_mt gtest_main_mt)
    target_link_options(web_mt_${name} PRIVATE ${FPLOT_WEB_LINK_OPTIONS} -sENVIRONMENT=node
                        -sNODERAWFS=1 --pre-js ${CMAKE_SOURCE_DIR}/apps/web/node_pre.js
                        ${FPLOT_THREADED_LINK_OPTIONS})
    add_test(NAME web_mt_${name} COMMAND ${FPLOT_NODE} $<TARGET_FILE:web_mt_${name}>
                                         --gtest_filter=${WEB_TEST_FILTER})
    set_tests_properties(web_mt_${name} PROPERTIES LABELS web TIMEOUT 900
                         ENVIRONMENT FPLOT_THREADS=8)
  endforeach()
endif()

# The escape-time frame on the threaded build under Node, beside web_frame_bench.
if(FPLOT_BENCH)
  add_executable(web_frame_bench_mt ${CMAKE_SOURCE_DIR}/bench/web_frame_bench.cpp)
  target_link_libraries(web_frame_bench_mt PRIVATE fplot_core_mt)
  target_link_options(web_frame_bench_mt PRIVATE ${FPLOT_WEB_LINK_OPTIONS} -sENVIRONMENT=node
                      --pre-js ${CMAKE_SOURCE_DIR}/apps/web/node_pre.js
                      ${FPLOT_THREADED_LINK_OPTIONS})
endif()
