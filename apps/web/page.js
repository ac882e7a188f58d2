// The page around fplot: the canvas scaled by the largest whole factor that fits, the lines
// the program prints, F12's picture offered as a download with its fplot-render command, the
// buttons that move func.krv in and out of the browser's storage, and the choice of the
// program's build: threaded or one thread.
'use strict';

const screenCanvas = document.getElementById('screen');
const statusLine = document.getElementById('status');
const commandLine = document.getElementById('command');
const logArea = document.getElementById('log');

function fitCanvas() {
  const bar = document.getElementById('bar').offsetHeight;
  const room = Math.min(window.innerWidth / 640, (window.innerHeight - bar - 40) / 480);
  const scale = Math.max(1, Math.floor(room));
  screenCanvas.style.width = 640 * scale + 'px';
  screenCanvas.style.height = 480 * scale + 'px';
}
window.addEventListener('resize', fitCanvas);
fitCanvas();
screenCanvas.addEventListener('contextmenu', function (event) { event.preventDefault(); });

function showStatus(text) { statusLine.textContent = text; }

function offerDownload(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type: type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
}

// F12 prints the fplot-render command of the view it saved as fplot-NNN.png: the picture goes
// to the user's downloads and leaves the browser's storage.
const renderCommand = /^fplot-render .* -o '?(fplot-\d+)-area\.png/;
function printed(line) {
  const shot = renderCommand.exec(line);
  if (!shot) {
    logArea.textContent += line + '\n';
    return;
  }
  const name = shot[1] + '.png';
  commandLine.textContent = line;
  offerDownload(name, Module.FS.readFile(name), 'image/png');
  Module.FS.unlink(name);
  showStatus(name + ' saved to your downloads; the command below renders the same view.');
}

let started = false;  // the program's runtime is up
var Module = {
  print: printed,
  printErr: function (line) { logArea.textContent += line + '\n'; },
  onRuntimeInitialized: function () {
    started = true;
    showStatus('Ready.');
    screenCanvas.focus();
  },
  // The history fplot wrote as it ended is stored before the page says it has ended.
  onExit: function (code) {
    Module.fplotStoreFiles(function () {
      showStatus('fplot has ended (exit code ' + code + '); reload the page to start it again.');
    });
  },
};

// The threaded build (fplot-mt.js, its worker pool on Web Workers) where the page is
// cross-origin isolated, so that it has SharedArrayBuffer, with one computing thread per
// processor, at most 16 (?threads=N asks for N); else the one-thread build (fplot.js).
const mostThreads = 16;
function chosenThreads() {
  if (!window.crossOriginIsolated || typeof Worker !== 'function') return 1;
  const asked = parseInt(new URLSearchParams(location.search).get('threads'), 10);
  return Math.min(asked > 0 ? asked : navigator.hardwareConcurrency || 1, mostThreads);
}
Module.fplotThreads = chosenThreads();
document.getElementById('threads').textContent = Module.fplotThreads === 1
  ? 'Computing on 1 thread.' : 'Computing on ' + Module.fplotThreads + ' threads.';

window.addEventListener('error', function (event) {
  // The end of the program unwinds its stack with an ExitStatus exception, which is no error.
  if (event.error && event.error.name === 'ExitStatus') {
    event.preventDefault();
    return;
  }
  // The browser refused the Web Workers of the threaded build before the program started:
  // the page loads again with one thread.
  if (Module.fplotThreads > 1 && !started) location.replace('?threads=1');
});

const program = document.createElement('script');
program.src = Module.fplotThreads > 1 ? 'fplot-mt.js' : 'fplot.js';
document.body.appendChild(program);

// Files the program wrote (func.krv, func.old) reach the browser's storage within seconds.
setInterval(function () { if (Module.fplotStoreFiles) Module.fplotStoreFiles(); }, 3000);

document.getElementById('get-history').addEventListener('click', function () {
  const path = '/fplot/func.krv';
  if (!Module.FS || !Module.FS.analyzePath(path).exists) {
    showStatus('No func.krv yet: fplot writes it when it ends (Esc, then y).');
    return;
  }
  offerDownload('func.krv', Module.FS.readFile(path), 'application/octet-stream');
});

document.getElementById('put-history').addEventListener('change', function (event) {
  const file = event.target.files[0];
  if (!file) return;
  file.arrayBuffer().then(function (bytes) {
    Module.FS.writeFile('/fplot/func.krv', new Uint8Array(bytes));
    Module.fplotStoreFiles(function (error) {
      if (!error) showStatus('func.krv stored: reload the page to start with its history.');
    });
  });
  event.target.value = '';
});
