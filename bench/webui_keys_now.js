// The keys that must not wait, timed by the page itself:
//
//  1. Ctrl+Break during a long loop (a program in a file, typed as one line
//     at the Command line), pressed 0, 300 and 2000 ms after the Enter: from
//     the key's event to the animation frame in which the Results pane shows
//     Break;
//  2. the toolbar's Break during the same loop, with keys typed after the
//     Enter still waiting: from the click to the frame showing Break;
//  3. the first key typed into a page that has just opened (the Command line
//     focused by the page itself): from the key's event to the frame in which
//     the line shows the letter;
//  4. a key typed on the Command line at once and 300 ms after the Enter of
//     the same loop (at once: before the program has answered the Enter):
//     from the key's event to the frame in which the line shows it;
//  5. the toolbar's Break as in 2, on a machine loaded by four busy loops,
//     [loaded] times (100 unless given): its slowest is the figure to watch.
//
// Prints the median and the quartiles of each, in milliseconds, and the slowest.
//
//   NODE_PATH=build-test/webui-node/node_modules node bench/webui_keys_now.js [path/to/zanto] [runs] [loaded]
// (playwright-core as ./dev test installs it; Debian's chromium-headless-shell.)
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..');
process.env.ZANTO_BINARY = path.resolve(process.argv[2] || path.join(root, 'build', 'zanto'));
const RUNS = Number(process.argv[3] || 10);
const LOADED = Number(process.argv[4] || 100);
const { spawn } = require('node:child_process');
const { Session, until, sleep } = require(path.join(root, 'tests', 'webui', 'support.js'));

const quartiles = (xs) => {
  const s = [...xs].sort((a, b) => a - b),
    at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return `median ${at(0.5).toFixed(1)} ms (quartiles ${at(0.25).toFixed(1)} to ${at(0.75).toFixed(1)}, max ${s[s.length - 1].toFixed(1)})`;
};

const LONGLOOP = ['program longloop', 'forvalues i=1/50000000 {', 'local x = `i\'*2', '}', 'end', ''].join('\n');

// Arms the page to time from now (just before the key or the click, which
// the page may hold: the clock starts before it, a few ms of the driver's
// delivery included) to the animation frame in which shown() holds; the
// result in window.zantoTimed.
function arm(page, rows) {
  return page.evaluate((rows) => {
    const shown = rows
      ? () => {
          // Break below the run's mark.
          const texts = [...document.querySelectorAll('.panel.results .pane .row')].map((r) => r.textContent);
          const mark = texts.findLastIndex((t) => /^-- .* --\s*$/.test(t.replace(/\u00a0/g, ' ')));
          return mark >= 0 && texts.slice(mark + 1).some((t) => /Break/.test(t));
        }
      : () => document.querySelector('.cmdline').value !== '';
    const t0 = performance.now();
    window.zantoTimed = new Promise((resolve) => {
      const check = () => {
        if (shown()) resolve(performance.now() - t0);
        else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    });
  }, rows);
}

// Clicks the toolbar's Break with the mouse at its place, found (and waited
// for, enabled) before armed() starts the clock: the driver's own checks of
// the button are not timed, as no such checks come before Ctrl+Break.
async function clickBreak(page, armed) {
  const button = page.locator('.ctl.toolbar .tool[data-id="89"]');
  await until(() => button.isEnabled(), 'the Break button enabled');
  const b = await button.boundingBox();
  await armed();
  await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
}

(async () => {
  const s = new Session();
  await s.start();
  try {
    fs.writeFileSync(path.join(s.dir, 'work', 'longloop.ado'), LONGLOOP);
    const results = {};
    const note = (what, ms) => (results[what] = results[what] || []).push(ms);
    for (let i = 0; i < RUNS; ++i) {
      for (const after of [0, 300, 2000]) {
        await s.run(`display "-- ${i} ${after} --"`);
        await s.type('longloop');
        if (after) await sleep(after);
        await arm(s.page, true);
        await s.page.keyboard.press('Control+Pause');
        note(`Ctrl+Break ${after} ms after the Enter`, await s.page.evaluate(() => window.zantoTimed));
        await until(() => s.inputAnswered(), 'the program at rest');
      }
      await s.run(`display "-- ${i} toolbar --"`);
      await s.type('longloop');
      await sleep(300);
      await s.page.keyboard.type('di');
      await clickBreak(s.page, () => arm(s.page, true));
      note('the toolbar\'s Break with keys waiting', await s.page.evaluate(() => window.zantoTimed));
      await until(() => s.inputAnswered(), 'the program at rest');
      await s.page.locator('.cmdline').fill('');
      for (const after of [0, 300]) {
        await s.run(`display "-- ${i} typed ${after} --"`);
        await s.type('longloop');
        if (after) await sleep(after);
        await arm(s.page, false);
        await s.page.keyboard.type('d');
        note(`a key typed during a command, ${after} ms after its Enter`, await s.page.evaluate(() => window.zantoTimed));
        await s.page.keyboard.press('Control+Pause');
        await until(() => s.inputAnswered(), 'the program at rest');
        await s.page.locator('.cmdline').fill('');
      }
    }
    for (let i = 0; i < RUNS; ++i) {
      const page = await s.newPage();
      await until(() => page.locator('.cmdline').evaluate((n) => document.activeElement === n), 'the line focused');
      await arm(page, false);
      await page.keyboard.type('d');
      note('the first key of a new page', await page.evaluate(() => window.zantoTimed));
      await page.locator('.cmdline').fill('');
      s.page = page;
    }
    // The toolbar's Break under load: four loops as busy as they can be.
    const kids = [];
    for (let i = 0; i < 4; ++i) kids.push(spawn(process.execPath, ['-e', 'for (;;);'], { stdio: 'ignore' }));
    try {
      for (let i = 0; i < LOADED; ++i) {
        await s.run(`display "-- ${i} loaded --"`);
        await s.type('longloop');
        await sleep(300);
        await s.page.keyboard.type('di');
        await clickBreak(s.page, () => arm(s.page, true));
        note('the toolbar\'s Break with keys waiting, four busy loops', await s.page.evaluate(() => window.zantoTimed));
        await until(() => s.inputAnswered(), 'the program at rest');
        await s.page.locator('.cmdline').fill('');
      }
    } finally {
      kids.forEach((k) => k.kill('SIGKILL'));
    }
    for (const [what, xs] of Object.entries(results)) console.log(`${what}: ${quartiles(xs)}`);
  } finally {
    await s.close();
  }
})();
