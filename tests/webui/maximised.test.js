// A desk window maximised by its caption's button at any page size: it lies
// wholly in the desk's view with its caption and Restore in reach, the bars
// of the minimised windows stay clickable over it, and Restore brings it
// back to the place on the page it was maximised from.  Idle and on a
// machine kept busy by four loops.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sessionTest, until, sleep, LOADS } = require('./support.js');

const SIZES = [[640, 420], [1024, 768]];

const classes = async (loc) => ((await loc.getAttribute('class')) || '').split(' ');

// A box once it no longer moves: the same in two looks 300 ms apart.
async function steadyBox(loc, what) {
  let last = null;
  return until(async () => {
    const b = await loc.boundingBox();
    const same = b && last && ['x', 'y', 'width', 'height'].every((k) => Math.abs(b[k] - last[k]) < 0.5);
    last = b;
    if (!same) await sleep(300);
    return same ? b : null;
  }, `${what} at rest`);
}

// Whether the middle of a button is in the desk's view and the button is
// what the mouse meets there.
async function reachable(page, button) {
  const b = await button.boundingBox();
  if (!b) return false;
  const x = b.x + b.width / 2, y = b.y + b.height / 2;
  const view = await page.locator('#desk').boundingBox();
  if (x < view.x || y < view.y || x > view.x + view.width || y > view.y + view.height) return false;
  return button.evaluate((n, [px, py]) => {
    const e = document.elementFromPoint(px, py);
    return !!e && (e === n || n.contains(e));
  }, [x, y]);
}

async function clickAt(page, button) {
  const b = await button.boundingBox();
  await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
}

for (const [name, load] of LOADS) {
  sessionTest(test, `the Command window maximised lies in view over nothing that hides the minimised bars, and Restore puts it back (${name})`, async (s) => {
    const { page } = s;
    const cmd = page.locator('.panel[data-cls="ZaCommand"]');
    const bars = ['ZaReview', 'ZaVars'].map((c) => page.locator(`.panel[data-cls="${c}"]`));
    const stop = load ? load() : () => {};
    try {
      for (const [width, height] of SIZES) {
        const at = `${width}x${height}`;
        await page.setViewportSize({ width, height });
        await steadyBox(cmd.locator('.caption'), `${at}: the Command window`);
        for (const bar of bars) {
          await bar.locator('.capbtn.min').click();
          await until(async () => (await classes(bar)).includes('min'), `${at}: a window minimised`);
        }
        // The Command window's caption in view, as a person scrolls to it.
        await cmd.locator('.caption').scrollIntoViewIfNeeded();
        const before = await steadyBox(cmd, `${at}: the Command window`);
        await clickAt(page, cmd.locator('.capbtn.max'));
        await until(async () => (await classes(cmd)).includes('max'), `${at}: the Command window maximised`);
        const max = await steadyBox(cmd, `${at}: the maximised window`);
        const view = await page.locator('#desk').boundingBox();
        assert.ok(max.x >= view.x - 0.5 && max.y >= view.y - 0.5 && max.x + max.width <= view.x + view.width + 0.5 &&
          max.y + max.height <= view.y + view.height + 0.5,
        `${at}: the maximised window ${JSON.stringify(max)} in the desk's view ${JSON.stringify(view)}`);
        const restore = cmd.locator('.capbtn.restore');
        assert.ok(await reachable(page, restore), `${at}: the maximised window's Restore in reach`);
        for (const bar of bars)
          assert.ok(await reachable(page, bar.locator('.capbtn.restore')), `${at}: a minimised bar's button in reach`);
        await clickAt(page, restore);
        await until(async () => !(await classes(cmd)).includes('max'), `${at}: the Command window restored`);
        const after = await steadyBox(cmd, `${at}: the restored window`);
        assert.ok(['x', 'y', 'width', 'height'].every((k) => Math.abs(after[k] - before[k]) < 1),
          `${at}: restored to ${JSON.stringify(after)}, maximised from ${JSON.stringify(before)}`);
        // The minimised windows come back by their bars' buttons.
        for (const bar of bars) {
          const button = bar.locator('.capbtn.restore');
          await button.scrollIntoViewIfNeeded();
          await clickAt(page, button);
          await until(async () => !(await classes(bar)).includes('min'), `${at}: a minimised window restored`);
        }
      }
      await s.run('display 7*6');
      await s.row('42');
    } finally {
      stop();
    }
  });
}
