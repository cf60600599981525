// The web view's two everyday waits, timed by the page itself:
//
//  1. a page load: from the start of the navigation to the animation frame in
//     which the Results pane shows its first row (the page signed in, the
//     program's whole state sent and drawn);
//  2. a command's round trip: `display <n>` typed into the Command line, from
//     the Enter key's event to the animation frame in which the pane shows
//     the result.
//
// Prints the median and the quartiles of each, in milliseconds.
//
//   NODE_PATH=build-test/webui-node/node_modules node bench/webui_roundtrip.js [path/to/zanto] [runs]
// (playwright-core as ./dev test installs it; Debian's chromium-headless-shell.)
'use strict';

const path = require('node:path');

const root = path.join(__dirname, '..');
process.env.ZANTO_BINARY = path.resolve(process.argv[2] || path.join(root, 'build', 'zanto'));
const RUNS = Number(process.argv[3] || 20);
const { Session } = require(path.join(root, 'tests', 'webui', 'support.js'));

const quartiles = (xs) => {
  const s = [...xs].sort((a, b) => a - b), at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return `median ${at(0.5).toFixed(1)} ms (quartiles ${at(0.25).toFixed(1)} to ${at(0.75).toFixed(1)})`;
};

(async () => {
  const s = new Session();
  await s.start();
  try {
    const { page } = s;
    const loads = [];
    for (let i = 0; i < RUNS; ++i) {
      await page.goto(s.url);
      const ms = await page.evaluate(() => new Promise((resolve) => {
        const check = () => {
          if (document.querySelector('.panel.results .pane .row')) resolve(performance.now());
          else requestAnimationFrame(check);
        };
        check();
      }));
      loads.push(ms);
    }
    const trips = [];
    await page.locator('.cmdline').click();
    for (let i = 0; i < RUNS; ++i) {
      const n = 1000 + i;
      await page.locator('.cmdline').fill(`display ${n}`);
      await page.evaluate((want) => {
        const input = document.querySelector('.cmdline');
        const shown = () => [...document.querySelectorAll('.panel.results .pane .row')]
          .some((r) => r.textContent.trim() === want);
        window.zantoTrip = new Promise((resolve) => {
          input.addEventListener('keydown', () => {
            const t0 = performance.now();
            const check = () => {
              if (shown()) resolve(performance.now() - t0);
              else requestAnimationFrame(check);
            };
            requestAnimationFrame(check);
          }, { once: true, capture: true });
        });
      }, String(n));
      await page.keyboard.press('Enter');
      const ms = await page.evaluate(() => window.zantoTrip);
      trips.push(ms);
    }
    console.log(`page load: ${quartiles(loads)}`);
    console.log(`command round trip: ${quartiles(trips.filter((x) => x === x))}`);
  } finally {
    await s.close();
  }
})();
