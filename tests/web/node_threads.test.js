// The threaded browser build under Node (fplot-node-mt.js, its worker pool on Node's worker
// threads): the shots of headless scripts at several thread counts are the Linux program's
// pixel for pixel, and threads asked for beyond its pool of workers are refused with the pool's
// message while the rest compute the same pictures.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness.js');

const build = process.env.FPLOT_WEB_BUILD || path.resolve(__dirname, '../../build-web');
const threadedNode = path.join(build, 'fplot-node-mt.js');

// Runs the threaded build on `lines` with FPLOT_THREADS=threads; its shots and its stderr.
function threadedRun(lines, threads) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'fplot-web-node-'));
  fs.writeFileSync(path.join(dir, 'script.txt'), lines.join('\n') + '\n');
  const run = spawnSync('node', ['--no-experimental-fetch', threadedNode], {
    cwd: dir,
    env: { ...process.env, FPLOT_VIDEO: 'headless', FPLOT_INPUT: 'script.txt', LANG: 'C',
           FPLOT_THREADS: String(threads) },
    encoding: 'utf8',
  });
  assert.ok(run.status === 0 || run.status === 3, `fplot-node-mt: ${run.status} ${run.stderr}`);
  const shots = {};
  for (const name of fs.readdirSync(dir).filter((n) => n.endsWith('.png')))
    shots[name] = h.readPng(path.join(dir, name));
  fs.rmSync(dir, { recursive: true, force: true });
  return { shots, stderr: run.stderr };
}

// Replaces the value of a range prompt.
const limit = (value) => [...Array(7).fill('key Backspace'), 'text ' + value, 'key Enter'];
const rendered = (formula) => ['key Space', 'text ' + formula, 'key Enter', 'shot picture.png'];
const scripts = {
  'Mandelbrot set': rendered(':M+rp(200)+k(8)'),
  'Julia set with a gradient palette': rendered(':J+rp(100)+k(16)+G(0,15,0)'),
  'formula set': rendered(':MD[z*z*z+u]+rp(60)+k(8)'),
  'function graph': ['key Space', 'text x^3-5*x^2+2*x+8', 'key Enter', 'key y', 'text 0',
                     'key Enter', ...limit('-10'), ...limit('10'), 'shot picture.png'],
  'render stopped and continued': ['key Space', 'text :MD[z*z*z*z*z*z*z+u]+rp(999)+k(8)',
                                   'key Enter', 'press x', 'shot question.png', 'key y',
                                   'shot picture.png'],
};

// The pool of the Node build has at most 16 workers: 20 threads are 17.
const refused = /only 17 of 20 threads could be started/;

for (const [what, lines] of Object.entries(scripts)) {
  test(`${what}: the Linux shots at 1, 3, 8 and 20 threads`, () => {
    const linux = h.nativeShots(lines);
    for (const threads of [1, 3, 8, 20]) {
      const { shots, stderr } = threadedRun(lines, threads);
      assert.deepStrictEqual(Object.keys(shots).sort(), Object.keys(linux).sort());
      for (const name of Object.keys(linux)) {
        assert.strictEqual(h.differingPixels(shots[name].rgb, linux[name].rgb), 0,
                           `${name} on ${threads} threads`);
      }
      if (threads === 20) assert.match(stderr, refused);
      else assert.strictEqual(stderr, '');
    }
  });
}
