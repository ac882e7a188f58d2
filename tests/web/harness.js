// The page of the browser build in Debian's Chromium through playwright-core (and in Firefox
// through puppeteer-core, firefox.test.js), and the headless shots to compare it with.
'use strict';
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { readPng } = require('./png.js');

const root = path.resolve(__dirname, '../..');
const site = process.env.FPLOT_WEB_SITE || path.join(root, 'build-web/site');
const nativeFplot = process.env.FPLOT_BINARY || path.join(root, 'build/fplot');
// A bound on how long a state may take to appear, never a wait of its own.
const stateTimeout = 120000;

// Serves the site on a free loopback port, cross-origin isolated unless `isolated` is false;
// resolves to { url, stop }.
function serve(isolated = true) {
  return new Promise((resolve, reject) => {
    const options = isolated ? [] : ['--not-isolated'];
    const server = spawn('python3', [path.join(root, 'scripts/web_serve.py'), ...options, site, '0'],
                         { stdio: ['ignore', 'pipe', 'inherit'] });
    server.on('error', reject);
    server.stdout.once('data', (line) => {
      const port = /serving on (\d+)/.exec(String(line));
      if (!port) return reject(new Error('server said: ' + line));
      resolve({ url: `http://127.0.0.1:${port[1]}/`, stop: () => server.kill() });
    });
  });
}

async function launch() {
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args });
}

// The browser build's program for Node (beside the site), headless like the Linux one.
const nodeFplot = [process.execPath, '--no-experimental-fetch',
                   path.join(path.dirname(site), 'fplot-node.js')];

// Runs a headless program (the command line `program`) on a script in `dir` (a fresh folder
// unless given, so with no func.krv: the built-in history, as on a fresh page). Returns its
// shots as images, the folder and what it printed.
function headlessRun(program, lines, dir) {
  dir = dir || fs.mkdtempSync(path.join(os.tmpdir(), 'fplot-web-native-'));
  fs.writeFileSync(path.join(dir, 'script.txt'), lines.join('\n') + '\n');
  const run = spawnSync(program[0], program.slice(1), {
    cwd: dir,
    env: { ...process.env, FPLOT_VIDEO: 'headless', FPLOT_INPUT: 'script.txt', LANG: 'C' },
    encoding: 'utf8',
  });
  if (run.status !== 0 && run.status !== 3) throw new Error(`${program.join(' ')}: ${run.stderr}`);
  const shots = {};
  for (const name of fs.readdirSync(dir).filter((n) => n.endsWith('.png')))
    shots[name] = readPng(path.join(dir, name));
  return { shots, dir, stdout: run.stdout };
}

// The Linux program's run of a script (see headlessRun).
const nativeRun = (lines, dir) => headlessRun([nativeFplot], lines, dir);

// The shots of a script in a folder that is removed afterwards: of the Linux program, or of the
// browser build's program under Node.
function shotsOf(program, lines) {
  const run = headlessRun(program, lines);
  fs.rmSync(run.dir, { recursive: true, force: true });
  return run.shots;
}
const nativeShots = (lines) => shotsOf([nativeFplot], lines);
const nodeShots = (lines) => shotsOf(nodeFplot, lines);

// The canvas as RGB bytes.
async function canvasRgb(page) {
  const rgba = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return Array.from(canvas.getContext('2d').getImageData(0, 0, 640, 480).data);
  });
  const rgb = Buffer.alloc(640 * 480 * 3);
  for (let p = 0; p < 640 * 480; ++p) {
    rgb[p * 3] = rgba[p * 4];
    rgb[p * 3 + 1] = rgba[p * 4 + 1];
    rgb[p * 3 + 2] = rgba[p * 4 + 2];
  }
  return rgb;
}

function differingPixels(a, b) {
  let n = 0;
  for (let p = 0; p < a.length; p += 3)
    if (a[p] !== b[p] || a[p + 1] !== b[p + 1] || a[p + 2] !== b[p + 2]) ++n;
  return n;
}

// The rows top to bottom - 1 of an RGB picture 640 pixels wide.
function rows(rgb, top, bottom) { return rgb.subarray(top * 640 * 3, bottom * 640 * 3); }

// Waits until `holds` is true in the page, testing it at each animation frame. Playwright's
// pages (Chromium) and Puppeteer's (Firefox) take the options in different places.
function waitInPage(page, holds) {
  const options = { polling: 'raf', timeout: stateTimeout };
  if (typeof page.context === 'function') return page.waitForFunction(holds, null, options);
  return page.waitForFunction(holds, options);
}

// Waits until the canvas shows `image` pixel for pixel (the page compares at each animation
// frame); fails with the number of pixels that still differ when it never does.
async function waitForPicture(page, image, what, top = 0, bottom = 480) {
  await page.evaluate(([rgb, from, to]) => {
    window.fplotExpected = { rgb: Uint8Array.from(atob(rgb), (c) => c.charCodeAt(0)), from, to };
  }, [rows(image.rgb, top, bottom).toString('base64'), top, bottom]);
  try {
    await waitInPage(page, () => {
      const want = window.fplotExpected;
      const data = document.getElementById('screen').getContext('2d')
                     .getImageData(0, want.from, 640, want.to - want.from).data;
      for (let p = 0, q = 0; p < want.rgb.length; p += 3, q += 4)
        if (data[q] !== want.rgb[p] || data[q + 1] !== want.rgb[p + 1] ||
            data[q + 2] !== want.rgb[p + 2]) return false;
      return true;
    });
  } catch (error) {
    const differ = differingPixels(rows(await canvasRgb(page), top, bottom), rows(image.rgb, top, bottom));
    const kept = path.join(os.tmpdir(), `fplot-web-${what.replace(/[^A-Za-z0-9]+/g, '-')}.png`);
    await (await page.$('#screen')).screenshot({ path: kept });
    throw new Error(`${what}: ${differ} pixels still differ from the shot (${error.message}); ` +
                    `the page's canvas is in ${kept}`);
  }
}

// Stops the opening picture with Space once it is drawn: its credit line, below and to the
// right of the picture, is the last thing drawn before its palette animation, which a key
// ends. A key while the picture is still being drawn is a key pressed during a render, which
// asks "Continue ? (y/n)" as it should, so the tests wait for the line, however long the
// page takes to start on a loaded machine.
async function stopOpening(page) {
  await waitInPage(page, () => {
    const data = document.getElementById('screen').getContext('2d')
                   .getImageData(300, 400, 340, 80).data;
    for (let q = 0; q < data.length; q += 4)
      if (data[q] !== 0 || data[q + 1] !== 0 || data[q + 2] !== 0) return true;
    return false;
  });
  await page.keyboard.press('Space');
}

// Keys that reach the page in one task, so that the program finds them all queued when it
// next looks: [code, key] pairs.
async function pressAtOnce(page, keys) {
  await page.evaluate((list) => {
    for (const [code, key] of list) {
      window.dispatchEvent(new KeyboardEvent('keydown', { code, key }));
      window.dispatchEvent(new KeyboardEvent('keyup', { code, key }));
    }
  }, keys);
}

module.exports = { serve, launch, nativeRun, nativeShots, nodeShots, canvasRgb, waitInPage,
                   waitForPicture, stopOpening, pressAtOnce, readPng, differingPixels };
