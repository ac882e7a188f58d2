// Keys that reach the page faster than the program reads them (pasted text, a busy page whose
// input events run before its timers): none is lost, though the BIOS buffer holds 15.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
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

test('a formula and its Enter sent in one task give the Linux picture', async () => {
  const formula = ':MD[z*z*z+u]+rp(60)+k(8)';
  const shots = h.nativeShots(['key Space', 'shot input.png', 'text ' + formula, 'key Enter',
                               'shot picture.png']);
  const context = await browser.newContext();
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  await page.goto(server.url);
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
  await h.stopOpening(page);
  await h.waitForPicture(page, shots['input.png'], 'the input screen');
  // More than 15 keys: the characters as text (no key code), then Enter.
  await h.pressAtOnce(page, [...[...formula].map((c) => ['', c]), ['Enter', 'Enter']]);
  await h.waitForPicture(page, shots['picture.png'], 'the picture of the formula');
  assert.deepStrictEqual(problems, []);
  await context.close();
});
