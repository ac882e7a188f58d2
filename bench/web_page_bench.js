// The whole render of a formula on fplot's page in Debian's headless Chromium, on one thread
// and on the threaded build: from the Enter that starts it to the first animation frame whose
// canvas is the Linux program's shot (the page draws at most every 16 ms, and checks for keys
// every 100 ms of a render), the median of REPS renders, each on a fresh page.
// Usage (after scripts/web.sh build and the native build in build/):
//   node bench/web_page_bench.js [FORMULA] [REPS] [THREADS...]
// with FORMULA :M+rp(1000), REPS 5 and THREADS 1 4 by default; ?threads=1 is the one-thread
// build. Pin it with taskset like the other benchmarks.
'use strict';
const h = require('../tests/web/harness.js');

const [formula = ':M+rp(1000)', reps = '5', ...asked] = process.argv.slice(2);
const threadCounts = asked.length ? asked.map(Number) : [1, 4];

// One render on a fresh page: the page's clock from the Enter's keydown to the animation frame
// whose canvas is the picture, the picture to look for set before the Enter.
async function renderMs(browser, url, shots) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Ready.');
  await h.stopOpening(page);
  await h.waitForPicture(page, shots['input.png'], 'the input screen');
  await page.keyboard.type(formula);
  await page.evaluate((rgb) => {
    window.benchWant = Uint8Array.from(atob(rgb), (c) => c.charCodeAt(0));
    window.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') window.benchStart = performance.now();
    }, { capture: true });
  }, shots['picture.png'].rgb.toString('base64'));
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => {
    const want = window.benchWant;
    const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
    for (let p = 0, q = 0; p < want.length; p += 3, q += 4)
      if (data[q] !== want[p] || data[q + 1] !== want[p + 1] || data[q + 2] !== want[p + 2]) return false;
    window.benchEnd = performance.now();
    return true;
  }, null, { polling: 'raf', timeout: 600000 });
  const ms = await page.evaluate(() => window.benchEnd - window.benchStart);
  await context.close();
  return Math.round(ms);
}

async function main() {
  const shots = h.nativeShots(['key Space', 'shot input.png', 'text ' + formula, 'key Enter',
                               'shot picture.png']);
  const server = await h.serve();
  const browser = await h.launch();
  try {
    for (const threads of threadCounts) {
      const times = [];
      for (let i = 0; i < Number(reps); ++i)
        times.push(await renderMs(browser, `${server.url}?threads=${threads}`, shots));
      times.sort((a, b) => a - b);
      console.log(`page ${formula}, ${threads} thread${threads === 1 ? '' : 's'}: ` +
                  `${times[times.length >> 1]} ms (of ${times.join(', ')})`);
    }
  } finally {
    await browser.close();
    server.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
