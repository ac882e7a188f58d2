// fplot's page in Debian's Firefox ESR, driven through WebDriver BiDi by puppeteer-core (no
// browser download; playwright-core drives only its own build of Firefox): typed formulas give
// the Linux program's headless shots pixel for pixel, and the history survives a reload.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const puppeteer = require('puppeteer-core');
const h = require('./harness.js');

const firefox = process.env.FIREFOX || '/usr/bin/firefox-esr';
const skip = fs.existsSync(firefox) ? false : `no Firefox at ${firefox} (scripts/deps.sh)`;

let server, browser;
before(async () => {
  if (skip) return;
  server = await h.serve();
  browser = await puppeteer.launch({ browser: 'firefox', executablePath: firefox, headless: true });
});
after(async () => {
  if (browser) await browser.close();
  if (server) server.stop();
});

// A page with empty storage (a new browser context), ready to take keys.
async function openPage() {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  await page.goto(server.url);
  await h.waitInPage(page, ready);
  return { page, context, problems };
}

const ready = () => document.getElementById('status').textContent === 'Ready.';

// Types each formula on the input screen as in the Linux run of the same keys: the Mandelbrot
// set of the escape kernels, a formula whose picture arithmetic faults decide, and a function
// graph.
const formulas = [':M+rp(80)+k(8)', ':JD[z*z-1+1/(z^300)]+rp(60)+k(8)', 'x^3-5*x^2+2*x+8'];
for (const typed of formulas) {
  test(`Firefox: ${typed}`, { skip }, async () => {
    const shots = h.nativeShots(['key Space', 'shot input.png', 'text ' + typed, 'key Enter',
                                 'shot picture.png']);
    const { page, context, problems } = await openPage();
    await h.stopOpening(page);
    await h.waitForPicture(page, shots['input.png'], 'Firefox: the input screen');
    await page.keyboard.type(typed);
    await page.keyboard.press('Enter');
    await h.waitForPicture(page, shots['picture.png'], `Firefox: ${typed}`);
    assert.deepStrictEqual(problems, []);
    await context.close();
  });
}

test('Firefox: the history survives a reload of the page', { skip }, async () => {
  const typed = ':J+rp(50)+k(8)';
  const first = h.nativeRun(['key Space', 'shot input.png', 'text ' + typed, 'key Enter',
                             'shot picture.png', 'key Esc', 'key y']);
  const again = h.nativeRun(['key Space', 'shot input.png'], first.dir).shots['input.png'];
  fs.rmSync(first.dir, { recursive: true, force: true });

  const { page, context, problems } = await openPage();
  await h.stopOpening(page);
  await h.waitForPicture(page, first.shots['input.png'], 'Firefox: the input screen');
  await page.keyboard.type(typed);
  await page.keyboard.press('Enter');
  await h.waitForPicture(page, first.shots['picture.png'], 'Firefox: the picture');
  await page.keyboard.press('Escape');
  await page.keyboard.press('y');
  await h.waitInPage(page, () => /has ended/.test(document.getElementById('status').textContent));
  await page.reload();
  await h.waitInPage(page, ready);
  await h.stopOpening(page);
  await h.waitForPicture(page, again, 'Firefox: the input screen after the reload');
  // The program's end unwinds its stack with Emscripten's ExitStatus exception.
  assert.deepStrictEqual(problems.filter((p) => !/ExitStatus/.test(p)), []);
  await context.close();
});
