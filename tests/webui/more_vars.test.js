// The Variables window at a --more-- wait: a do-file whose first command
// changes the variables and whose next one lists more lines than the Results
// window holds stops at --more--, and while it waits the Variables window
// already shows the variables as they now are.  The program repaints it
// before the wait as it does before each prompt; the web page's updates,
// sent while the program waits, paint it from the data as well, so this
// checks what the person sees, whichever of the two paints it (that the
// repaint before the wait is installed is tests/app/test_hook_wiring.cpp's
// check).  The wait answered, the do-file runs to its end.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { sessionTest, until } = require('./support.js');

const SHORT = 20000;

// The names the Variables window's list shows, in its order (its backdrop
// above holds the target's line).
async function listed(page) {
  const texts = await page.locator('.panel[data-cls="ZaVars"] .ctl.pane .dtext').allTextContents();
  return texts.map((t) => t.replace(/\u00a0/g, ' ').trim().split(/\s+/)[0]).filter((t) => t !== '');
}

// Each do-file: what its first command does, the names the Variables window
// must show at the wait, the names it must no longer show.  The list after
// it runs to 120 lines.
const CASES = [
  ['generate', ['generate fresh = 2000 + _n', 'list fresh, noobs clean'], ['x', 'fresh'], []],
  ['rename', ['rename x renamed', 'list renamed, noobs clean'], ['renamed'], ['x']],
];

sessionTest(test, 'at a --more-- wait the Variables window already shows the variables the do-file changed', async (s) => {
  const { page } = s;
  await s.run('set more on');
  for (const [what, lines, shown, gone] of CASES) {
    await s.run('drop _all');
    await s.run('set obs 120');
    await s.run('generate x = 1000 + _n');
    await until(async () => (await listed(page)).join(' ') === 'x', `${what}: the Variables window showing x alone`, SHORT);
    fs.writeFileSync(path.join(s.dir, 'work', `${what}.do`), [...lines, ''].join('\n'));
    await s.type(`do ${what}`);
    await page.waitForSelector('#more:not(.hidden)', { timeout: SHORT });
    // The list's rows stand above the wait: the do-file stopped in its second command.
    await s.row(`. ${lines[1]}`);
    let names = [];
    try {
      await until(async () => {
        names = await listed(page);
        return shown.every((n) => names.includes(n)) && gone.every((n) => !names.includes(n));
      }, `${what}: the Variables window showing the changed variables`, SHORT);
    } catch (e) {
      assert.fail(`${e.message} (it shows ${JSON.stringify(names)})`);
    }
    // Still the same wait: the program has not gone on to a prompt.
    assert.equal(await page.isVisible('#more'), true, `${what}: still at --more--`);
    assert.equal((await s.rows()).some((r) => r.trimEnd() === 'end of do-file'), false, `${what}: the do-file still running`);
    // Each click on the button answers the wait; the do-file then ends.
    await until(async () => {
      if ((await s.rows()).some((r) => r.trimEnd() === 'end of do-file')) return true;
      if (await page.isVisible('#more')) await page.click('#more').catch(() => {});
      return false;
    }, `${what}: the do-file's end`, 6 * SHORT);
    await page.waitForSelector('#more.hidden', { state: 'attached', timeout: SHORT });
    const rows = (await s.rows()).map((r) => r.trim());
    assert.ok(rows.includes(what === 'generate' ? '2120' : '1120'), `${what}: the list's last line`);
    assert.deepEqual(await listed(page), shown, `${what}: the Variables window after the do-file`);
  }
});
