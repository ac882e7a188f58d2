// A JavaScript library of the threaded build (cmake/web_threads.cmake): the main thread may
// block. Emscripten warns on the page's console and log the first time it does; fplot's main
// thread waits only on its worker pool, whose workers each finish a row or a column within
// milliseconds, and it runs the page's events every few milliseconds while it waits.
mergeInto(LibraryManager.library, {
  emscripten_check_blocking_allowed: function () {},
});
