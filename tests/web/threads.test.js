// The page's choice of build in Chromium: where it is cross-origin isolated, the threaded build
// with its worker pool on Web Workers, whose pictures are the Linux shots pixel for pixel at any
// number of threads; where it is not, or the browser refuses Web Workers, the one-thread build.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const h = require('./harness.js');

let isolated, notIsolated, browser;
before(async () => {
  isolated = await h.serve();
  notIsolated = await h.serve(false);
  browser = await h.launch();
});
after(async () => {
  if (browser) await browser.close();
  if (isolated) isolated.stop();
  if (notIsolated) notIsolated.stop();
});

// The page at `url`, ready to take keys, with the scripts it loaded and the errors it raised.
// `before(context)` may change the browser first.
async function openAt(url, before) {
  const context = await browser.newContext();
  if (before) await before(context);
  const page = await context.newPage();
  const problems = [];
  const scripts = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  page.on('request', (request) => scripts.push(new URL(request.url()).pathname));
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
  return { page, context, problems, scripts };
}

// Types a formula on the page and waits for the Linux program's picture of it.
async function render(page, formula, shots) {
  await h.stopOpening(page);
  await h.waitForPicture(page, shots['input.png'], 'the input screen');
  await page.keyboard.type(formula);
  await page.keyboard.press('Enter');
  await h.waitForPicture(page, shots['picture.png'], formula);
}
const linuxShots = (formula) =>
  h.nativeShots(['key Space', 'shot input.png', 'text ' + formula, 'key Enter', 'shot picture.png']);

const formulas = [':M+rp(80)+k(8)', ':J+rp(100)+k(16)+G(0,15,0)', ':MD[z*z*z+u]+rp(60)+k(8)'];

test('the isolated page computes on Web Workers and draws the Linux pictures', async () => {
  for (const formula of formulas) {
    const shots = linuxShots(formula);
    for (const threads of [2, 7]) {
      const { page, context, problems, scripts } = await openAt(`${isolated.url}?threads=${threads}`);
      assert.ok(await page.evaluate(() => window.crossOriginIsolated));
      assert.ok(scripts.includes('/fplot-mt.js') && !scripts.includes('/fplot.js'), String(scripts));
      assert.strictEqual(await page.textContent('#threads'), `Computing on ${threads} threads.`);
      await render(page, formula, shots);
      // The pool's threads run on Web Workers: all of them, none refused.
      assert.strictEqual(await page.evaluate(() => Module.fplotRunningWorkers()), threads - 1);
      assert.strictEqual(await page.textContent('#log'), '');
      assert.deepStrictEqual(problems, []);
      await context.close();
    }
  }
});

test('the page that is not isolated runs the one-thread build', async () => {
  const formula = formulas[0];
  const { page, context, problems, scripts } = await openAt(`${notIsolated.url}?threads=4`);
  assert.strictEqual(await page.evaluate(() => window.crossOriginIsolated), false);
  assert.ok(scripts.includes('/fplot.js') && !scripts.includes('/fplot-mt.js'), String(scripts));
  assert.strictEqual(await page.textContent('#threads'), 'Computing on 1 thread.');
  await render(page, formula, linuxShots(formula));
  assert.deepStrictEqual(problems, []);
  await context.close();
});

test('a browser that refuses Web Workers gets the one-thread build', async () => {
  const formula = formulas[0];
  const refuse = (context) => context.addInitScript(() => {
    window.Worker = function () { throw new DOMException('Workers are refused', 'SecurityError'); };
  });
  const { page, context, problems, scripts } = await openAt(isolated.url, refuse);
  assert.ok(scripts.includes('/fplot-mt.js') && scripts.includes('/fplot.js'), String(scripts));
  assert.strictEqual(new URL(page.url()).search, '?threads=1');
  assert.strictEqual(await page.textContent('#threads'), 'Computing on 1 thread.');
  await render(page, formula, linuxShots(formula));
  // The refusal was the threaded build's error, before the page loaded again.
  assert.ok(problems.every((p) => /refused/.test(p)), String(problems));
  await context.close();
});
