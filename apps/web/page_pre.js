// fplot in the page, before main: the program's folder is kept in the browser's IndexedDB, so
// that func.krv survives a reload; the program starts once the stored files are read.
//
// The folder is synchronised with IndexedDB one sync at a time: first the read of the stored
// files, then the writes. A write asked for while a sync is in flight (the read included, which
// the page's timer can overtake while the program loads) runs once after it, for every request
// that came meanwhile, so that no two syncs overlap and no write stores a folder not yet read.
(function () {
  let busy = true;  // the read at the start counts as in flight until it is done
  let waiting = [];
  function write() {
    busy = true;
    const callbacks = waiting;
    waiting = [];
    FS.syncfs(false, function (error) {
      if (error) err('fplot: cannot store the files: ' + error);
      callbacks.forEach(function (done) { done(error); });
      finished();
    });
  }
  function finished() {
    busy = false;
    if (waiting.length) write();
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdir('/fplot');
    FS.mount(IDBFS, {}, '/fplot');
    FS.chdir('/fplot');
    addRunDependency('fplot-files');
    FS.syncfs(true, function (error) {
      if (error) err('fplot: cannot read the stored files: ' + error);
      removeRunDependency('fplot-files');
      finished();
    });
  });

  // Writes the folder back to IndexedDB; `done` (optional) runs when the files are stored.
  Module.fplotStoreFiles = function (done) {
    waiting.push(done || function () {});
    if (!busy) write();
  };
})();
