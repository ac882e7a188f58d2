// The threaded build, before main: the computing threads are those the page chose
// (Module.fplotThreads, apps/web/page.js) or, under Node, FPLOT_THREADS or one per processor.
// The pool of Web Workers that Emscripten loads before main() has one worker less (the main
// thread computes too), at least one and at most 16: a thread asked for beyond it is refused,
// and the program computes on those it got.
function fplotPoolWorkers() {
  const threads = ENVIRONMENT_IS_NODE
                      ? parseInt(process.env.FPLOT_THREADS, 10) || require('os').cpus().length
                      : Module.fplotThreads;
  return Math.max(1, Math.min(16, threads - 1));
}

Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  if (!ENVIRONMENT_IS_NODE) ENV.FPLOT_THREADS = String(Module.fplotThreads);
});

// The Web Workers that run a thread of the program now: the page tests read it.
Module.fplotRunningWorkers = function () { return PThread.runningWorkers.length; };
