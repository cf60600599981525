// Opening a dialog in the web view, against a static page of the same
// elements in the same browser (goal: within 3x).
//
//  1. `_dialog show` of a two-page dialog of 60 controls (per page 20 edit
//     fields and 10 spinners, a spinner being a field and its arrows), typed
//     into the Command line: from the Enter key's event in the page to the
//     animation frame in which the first page's controls are all there;
//     closed with its close box between runs;
//  2. the dialog panel as the page drew it (its HTML and the page's style
//     sheet) as a static page in the same browser: from the start of its
//     navigation to the animation frame in which its controls are all there.
// Both are timed by the page itself.
//
//   NODE_PATH=build-test/webui-node/node_modules node bench/webui_dialog.js [path/to/zanto] [runs]
// (playwright-core as ./dev test installs it; Debian's chromium-headless-shell.)
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..');
process.env.ZANTO_BINARY = path.resolve(process.argv[2] || path.join(root, 'build', 'zanto'));
const RUNS = Number(process.argv[3] || 20);
const { Session } = require(path.join(root, 'tests', 'webui', 'support.js'));

function page_of(name, tab, y0) {
  let s = `DIALOG ${name}, label("Sixty") tabtitle("${tab}")\nBEGIN\n`;
  for (let i = 0; i < 20; ++i)
    s += `  EDIT e${i} ${10 + (i % 2) * 200} ${y0 + Math.floor(i / 2) * 25} 180 ., default("field ${i}")\n`;
  for (let i = 0; i < 10; ++i)
    s += `  SPINNER s${i} ${410} ${y0 + i * 25} 60 ., min(0) max(100) default(${i})\n`;
  return `${s}END\n`;
}
const DIALOG = `VERSION 8.2\nPOSITION 20 20 500 280\nOK ok1\nCANCEL can1\nSUBMIT sub1\nHELP hlp1, view("help display")\nRESET res1\n` +
  page_of('one', 'One', 10) + page_of('two', 'Two', 10) +
  'PROGRAM command\nBEGIN\n  put "display 1"\nEND\n';
// The first page's controls and the dialog's own (tab control, five buttons,
// two pages drawn: the first page): what "drawn" waits for.
const FIRST_PAGE = 20 + 10 * 2;

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

(async () => {
  const s = new Session();
  try {
    await s.start();
    const { page } = s;
    fs.writeFileSync(path.join(s.dir, 'work', 'sixty.dlg'), DIALOG);
    const cmd = page.locator('.cmdline');
    // Timed in the page: from the Enter key's event in the Command line to
    // the animation frame in which the first page's controls are all there.
    await page.evaluate((n) => {
      const line = document.querySelector('.cmdline');
      line.addEventListener('keydown', (ev) => {
        if (ev.key !== 'Enter') return;
        const t0 = performance.now();
        window.benchTime = null;
        const check = () => {
          const d = document.querySelector('.panel.dlgfile');
          if (d && d.querySelectorAll('.ctl.edit, .ctl.updown').length >= n) window.benchTime = performance.now() - t0;
          else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      }, true);
    }, FIRST_PAGE);

    // 1. The dialog through the program.
    const shown = [];
    let html = '';
    for (let i = 0; i <= RUNS; ++i) {
      await cmd.click();
      await cmd.fill('_dialog show sixty');
      await cmd.press('Enter');
      const t = await (await page.waitForFunction(() => window.benchTime, null, { timeout: 60000 })).jsonValue();
      if (i > 0) shown.push(t);   // the first run also reads the file
      if (!html) html = await page.locator('.panel.dlgfile').evaluate((d) => d.outerHTML);
      await page.locator('.panel.dlgfile .capbtn.close').click();
      await page.locator('.panel.dlgfile').waitFor({ state: 'detached' });
    }

    // 2. The same elements as a static page, in a page of the same browser,
    // timed in that page: from the start of its navigation to the animation
    // frame in which its controls are all there.
    const css = await page.evaluate(async () => (await fetch('/style.css')).text());
    const probe = `<script>(function check(){ if (document.querySelectorAll('.panel .ctl.edit, .panel .ctl.updown').length >= ${FIRST_PAGE}) window.benchTime = performance.now(); else requestAnimationFrame(check); })();</script>`;
    const doc = `<!doctype html><html><head><style>${css}</style></head><body><div id="desk">${html}</div>${probe}</body></html>`;
    const file = path.join(s.dir, 'static.html');
    fs.writeFileSync(file, doc);
    const other = await s.context.newPage();
    await other.setViewportSize({ width: 1024, height: 768 });
    const statics = [];
    for (let i = 0; i <= RUNS; ++i) {
      await other.goto(`file://${file}`);
      const t = await (await other.waitForFunction(() => window.benchTime, null, { timeout: 60000 })).jsonValue();
      if (i > 0) statics.push(t);
    }
    await other.close();

    const a = median(shown), b = median(statics);
    console.log(`dialog of 60 controls, two pages, shown until drawn: median ${a.toFixed(1)} ms over ${RUNS} runs`);
    console.log(`static page of the same elements until drawn:        median ${b.toFixed(1)} ms over ${RUNS} runs`);
    console.log(`ratio: ${(a / b).toFixed(2)}x (goal: within 3x)`);
  } finally {
    await s.close();
  }
})().catch((e) => { console.error(e); process.exitCode = 1; });
