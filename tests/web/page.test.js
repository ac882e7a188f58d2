// fplot's page in Chromium: what the page's keyboard types there gives the Linux program's
// headless shots of the same keys, pixel for pixel, step by step; a stopped render, the
// history after a reload and F12's download likewise.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness.js');

let server, browser;
before(async () => {
  server = await h.serve();
  browser = await h.launch();
});
after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
});

// Steps of a session: each has the script lines of the Linux run and what the page's user
// does for them. Playwright names the keys as the browser does; scripts as fplot does.
const text = (t) => ({ lines: ['text ' + t], act: (page) => page.keyboard.type(t) });
const key = (name, browserName = name) =>
  ({ lines: ['key ' + name], act: (page) => page.keyboard.press(browserName) });
const steps = (...list) => ({ lines: list.flatMap((s) => s.lines),
                              act: async (page) => { for (const s of list) await s.act(page); } });

// A page with empty storage (a new browser context), ready to take keys; `query` may ask for
// a number of threads (the page is cross-origin isolated, so it runs the threaded build with
// one thread per processor unless ?threads=1).
async function openPage(query = '') {
  const context = await browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  await page.goto(server.url + query);
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
  return { page, context, problems };
}

// Plays the stages on the page and in one headless run (of the Linux program unless told),
// which takes a shot after each stage; the page must show each shot before its next stage.
async function playAndCompare(what, stages, shotsOf = h.nativeShots) {
  const lines = stages.flatMap((stage, i) => [...stage.lines, `shot stage-${i}.png`]);
  const shots = shotsOf(lines);
  const { page, context, problems } = await openPage();
  for (const [i, stage] of stages.entries()) {
    await stage.act(page);
    await h.waitForPicture(page, shots[`stage-${i}.png`], `${what}, stage ${i + 1}`);
  }
  assert.deepStrictEqual(problems, []);
  await context.close();
}

// Stops the opening picture once it is drawn: the input screen.
const opening = { lines: ['key Space'], act: (page) => h.stopOpening(page) };

// Stops the opening picture and waits for the input screen, which takes typed keys.
let inputScreen;
async function toInputScreen(page) {
  inputScreen = inputScreen || h.nativeShots(['key Space', 'shot input.png'])['input.png'];
  await h.stopOpening(page);
  await h.waitForPicture(page, inputScreen, 'the input screen');
}
const formula = (f) => steps(text(f), key('Enter'));

test('a typed Mandelbrot set', () =>
  playAndCompare(':M+rp(80)+k(8)', [opening, formula(':M+rp(80)+k(8)')]));

test('a Julia set with a gradient palette', () =>
  playAndCompare(':J+rp(100)+k(16)+G(0,15,0)', [opening, formula(':J+rp(100)+k(16)+G(0,15,0)')]));

test('a formula Mandelbrot set without library functions', () =>
  playAndCompare(':MD[z*z*z+u]+rp(60)+k(8)', [opening, formula(':MD[z*z*z+u]+rp(60)+k(8)')]));

// Arithmetic faults decide these pictures, which the browser build sees through status flags
// kept in software: at the centre of the Julia set z^300 underflows to zero and is divided by,
// and the Mandelbrot formula divides by its first iterate, zero, at every point (the error
// colour all over).
for (const typed of [':JD[z*z-1+1/(z^300)]+rp(60)+k(8)', ':MD[z*z+1/z^200+u]+rp(60)+k(8)'])
  test(`a picture that faults decide: ${typed}`, () =>
    playAndCompare(typed, [opening, formula(typed)]));

// The browser's cos rounds the last bit of some arguments otherwise than glibc's (such as
// 0x1.0055299125ce2p-1), and two pixels of this picture follow that bit: the page is compared
// with the browser build's own headless run under Node.
const coshFormula = ':MD[cosh(z)+u]+rp(180)+(>100)';
test('a formula with library functions and their faults, as under Node', () =>
  playAndCompare(coshFormula, [opening, formula(coshFormula)], h.nodeShots));

// y_1 against y_2 = 0 in -10 < x < 10: the curve and its crossing list. In the second the
// product 999^102*x*999 overflows beyond |x| = 0.2 and its reciprocal is zero: that fault
// leaves the curve only near x = 0.
const clearedLimit = (value) =>
  steps(...Array.from({ length: 7 }, () => key('Backspace')), text(value), key('Enter'));
for (const curve of ['x^3-5*x^2+2*x+8', '1/(999^102*x*999)+x'])
  test(`a function graph with its crossing list: ${curve}`, () =>
    playAndCompare(curve, [opening, formula(curve), key('y'), formula('0'), clearedLimit('-10'),
                           clearedLimit('10')]));

// The pointer in screen pixels: a click zooms about the clicked point, M renders the view.
const click = (x, y) => ({
  lines: [`mouse ${x} ${y}`, `mouse ${x} ${y} 1`, `mouse ${x} ${y} 0`],
  act: async (page) => {
    const box = await page.locator('#screen').boundingBox();
    const scale = box.width / 640;
    await page.mouse.move(box.x + (x + 0.5) * scale, box.y + (y + 0.5) * scale);
    await page.mouse.down();
    await page.mouse.up();
  },
});
test('a click zooms the picture about the clicked point', () =>
  playAndCompare('click zoom', [opening, formula(':M+rp(80)+k(8)'), click(150, 320),
                                key('M', 'Shift+M')]));

// A render long enough that the user's x arrives while it runs: where it stops depends on
// when, so the band with the question is compared, and then the picture completed after y.
async function stopAndContinue(query) {
  const typed = ':MD[z*z*z*z*z*z*z+u]+rp(9999)+k(8)';
  const shots = h.nativeShots(['key Space', 'text ' + typed, 'key Enter', 'press x',
                               'shot question.png', 'key y', 'shot whole.png']);
  const { page, context, problems } = await openPage(query);
  await toInputScreen(page);
  await page.keyboard.type(typed);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => {
    // Rows of the picture are drawn: the blue of the points that escape at once shows.
    const data = document.getElementById('screen').getContext('2d').getImageData(0, 80, 640, 400).data;
    for (let q = 0; q < data.length; q += 4)
      if (data[q] === 0 && data[q + 1] === 0 && data[q + 2] === 170) return true;
    return false;
  }, null, { polling: 'raf', timeout: 120000 });
  await page.keyboard.press('x');
  await h.waitForPicture(page, shots['question.png'], 'the question in the band', 0, 80);
  await page.keyboard.press('y');
  await h.waitForPicture(page, shots['whole.png'], 'the completed picture');
  assert.deepStrictEqual(problems, []);
  await context.close();
}
// On one thread and on the worker pool's Web Workers, whose rows computed ahead are dropped.
test('a render stopped with a key and continued, one thread', () => stopAndContinue('?threads=1'));
test('a render stopped with a key and continued, 4 threads', () => stopAndContinue('?threads=4'));

test('the history survives a reload of the page', async () => {
  const typed = ':J+rp(50)+k(8)';
  const first = h.nativeRun(['key Space', 'shot input.png', 'text ' + typed, 'key Enter',
                             'shot picture.png', 'key Esc', 'shot question.png', 'key y']);
  const again = h.nativeRun(['key Space', 'shot input.png'], first.dir).shots['input.png'];
  fs.rmSync(first.dir, { recursive: true, force: true });
  assert.notStrictEqual(h.differingPixels(first.shots['input.png'].rgb, again.rgb), 0,
                        'the input screen shows the typed formula');

  const { page, context, problems } = await openPage();
  await toInputScreen(page);
  await page.keyboard.type(typed);
  await page.keyboard.press('Enter');
  await h.waitForPicture(page, first.shots['picture.png'], 'the picture');
  await page.keyboard.press('Escape');
  await h.waitForPicture(page, first.shots['question.png'], 'the end question');
  await page.keyboard.press('y');
  await page.waitForFunction(() => /has ended/.test(document.getElementById('status').textContent));
  await page.reload();
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
  await h.stopOpening(page);
  await h.waitForPicture(page, again, 'the input screen after the reload');
  // The program's end unwinds its stack with Emscripten's ExitStatus exception.
  assert.deepStrictEqual(problems.filter((p) => !/ExitStatus/.test(p)), []);
  await context.close();
});

test("F12 downloads the screen and shows the fplot-render command", async () => {
  const script = ['key Space', 'text :M+rp(80)+k(8)', 'key Enter', 'shot before.png', 'key F12'];
  const native = h.nativeRun(script);
  const nativeShot = h.readPng(path.join(native.dir, 'fplot-001.png'));
  fs.rmSync(native.dir, { recursive: true, force: true });

  const { page, context, problems } = await openPage();
  await toInputScreen(page);
  await page.keyboard.type(':M+rp(80)+k(8)');
  await page.keyboard.press('Enter');
  await h.waitForPicture(page, native.shots['before.png'], 'the picture');
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('F12')]);
  assert.strictEqual(download.suggestedFilename(), 'fplot-001.png');
  const saved = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'fplot-web-f12-')), 'shot.png');
  await download.saveAs(saved);
  const shot = h.readPng(saved);
  fs.rmSync(path.dirname(saved), { recursive: true, force: true });
  assert.strictEqual(h.differingPixels(shot.rgb, nativeShot.rgb), 0, 'the downloaded screen');
  assert.strictEqual(await page.textContent('#command'), native.stdout.trim());
  assert.deepStrictEqual(problems, []);
  await context.close();
});

// The file buttons: the stored func.krv comes back byte for byte, and one uploaded from the
// Linux program starts the page's next run with its history.
test('func.krv goes out and in through the page buttons', async () => {
  const typed = ':M+rp(40)+k(4)';
  const linux = h.nativeRun(['key Space', 'text ' + typed, 'key Enter', 'key Esc', 'key y']);
  const history = fs.readFileSync(path.join(linux.dir, 'func.krv'));
  const again = h.nativeRun(['key Space', 'shot input.png'], linux.dir).shots['input.png'];
  const upload = path.join(linux.dir, 'func.krv');

  const { page, context, problems } = await openPage();
  await page.setInputFiles('#put-history', upload);
  await page.waitForFunction(() => /stored/.test(document.getElementById('status').textContent));
  const [download] = await Promise.all([page.waitForEvent('download'),
                                        page.click('#get-history')]);
  const saved = path.join(linux.dir, 'downloaded.krv');
  await download.saveAs(saved);
  assert.ok(fs.readFileSync(saved).equals(history), 'the downloaded func.krv is the uploaded one');
  await page.reload();
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
  await h.stopOpening(page);
  await h.waitForPicture(page, again, 'the input screen with the uploaded history');
  fs.rmSync(linux.dir, { recursive: true, force: true });
  assert.deepStrictEqual(problems, []);
  await context.close();
});

// The folder's syncs with IndexedDB never overlap: a save asked for while the stored files are
// still being read (as the page's timer may ask while the program loads) and saves in quick
// succession wait for the sync in flight. The module's FS is watched as the page receives it.
test('saves of the history one at a time, also while the stored files are read', async () => {
  const context = await browser.newContext();
  await context.addInitScript(() => {
    const syncs = { started: 0, inFlight: 0, overlaps: 0 };
    window.fplotSyncs = syncs;
    let module;
    const watchSyncs = (fs) => {
      const syncfs = fs.syncfs;
      fs.syncfs = function (populate, callback) {
        ++syncs.started;
        if (syncs.inFlight++ > 0) ++syncs.overlaps;
        syncfs.call(fs, populate, (error) => {
          --syncs.inFlight;
          callback(error);
        });
        if (populate === true) [1, 2].forEach(() => module.fplotStoreFiles());
      };
    };
    Object.defineProperty(window, 'Module', {
      configurable: true,
      get: () => module,
      set: (value) => {
        if (value === module) return;
        module = value;
        let fs;
        Object.defineProperty(value, 'FS', {
          configurable: true,
          get: () => fs,
          set: (given) => { fs = given; watchSyncs(fs); },
        });
      },
    });
  });
  const page = await context.newPage();
  const messages = [];
  page.on('console', (message) => messages.push(message.text()));
  page.on('pageerror', (error) => messages.push(String(error)));
  await page.goto(server.url);
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
  await page.evaluate(() => Promise.all([1, 2, 3, 4, 5].map(
    () => new Promise((stored) => Module.fplotStoreFiles(stored)))));
  const syncs = await page.evaluate(() => window.fplotSyncs);
  const log = await page.textContent('#log');
  assert.ok(syncs.started >= 3, `the read and the saves went through the watched sync (${syncs.started})`);
  assert.strictEqual(syncs.overlaps, 0, 'syncs that started while another was in flight');
  assert.deepStrictEqual([...messages, log].filter((m) => /in flight/.test(m)), []);
  await context.close();
});
