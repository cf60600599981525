// A right-click menu on the page: the Review window's opens at the mouse,
// kept whole inside the page also near its left edge; Escape closes it; and
// its overlay takes no click but the press that closes it.  Idle and on a
// machine kept busy by four loops.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sessionTest, until, LOADS } = require('./support.js');


// Right-clicks the Review list at page x and returns the menu and the point.
async function openMenu(page, x) {
  const list = page.locator('.panel[data-cls="ZaReview"] .ctl.list');
  const b = await list.boundingBox();
  assert.ok(b.x < x && x < b.x + b.width, `the Review list ${JSON.stringify(b)} reaches x = ${x}`);
  const at = { x, y: b.y + 10 };
  await page.mouse.click(at.x, at.y, { button: 'right' });
  const menu = page.locator('.menupopup.track');
  await menu.waitFor();
  return { menu, at };
}

// What the mouse meets in the middle of a box: '' when it is, or lies in,
// the element sel names, else that element.
const under = (page, box, sel) => page.evaluate(([x, y, s]) => {
  const e = document.elementFromPoint(x, y);
  return e && e.closest(s) ? '' : `${e && e.tagName}.${e && e.className}#${e && e.id}`;
}, [box.x + box.width / 2, box.y + box.height / 2, sel]);

for (const [name, load] of LOADS) {
  sessionTest(test, `the Review window's menu opens at the mouse inside the page, and Escape closes it (${name})`, async (s) => {
    const { page } = s;
    await s.run('display 31');
    const stop = load ? load() : () => {};
    try {
      for (const x of [60, 200]) {
        const { menu, at } = await openMenu(page, x);
        const m = await menu.boundingBox();
        const v = page.viewportSize();
        assert.ok(m.x >= 0 && m.y >= 0 && m.x + m.width <= v.width && m.y + m.height <= v.height,
          `at x = ${x}: the menu ${JSON.stringify(m)} inside the page ${JSON.stringify(v)}`);
        // A corner at the mouse.
        const near = (a, b) => Math.abs(a - b) <= 2;
        assert.ok((near(m.x, at.x) || near(m.x + m.width, at.x)) && (near(m.y, at.y) || near(m.y + m.height, at.y)),
          `at x = ${x}: a corner of the menu ${JSON.stringify(m)} at the mouse ${JSON.stringify(at)}`);
        // Every item whole, the longest included.
        for (const item of await menu.locator('.item .label').all()) {
          const r = await item.boundingBox();
          assert.ok(r.x >= m.x && r.x + r.width <= m.x + m.width && r.x >= 0,
            `"${await item.textContent()}" ${JSON.stringify(r)} whole in the menu`);
        }
        const copy = menu.locator('.item', { hasText: 'Copy Review Contents' });
        assert.equal(await under(page, await copy.boundingBox(), '.menupopup.track'), '', 'the copy item under the mouse');
        await page.keyboard.press('Escape');
        await menu.waitFor({ state: 'detached' });
      }
      // Nothing is left over the page: a click on the Command line reaches it.
      await s.run('display 32');
      await s.row('32');
    } finally {
      stop();
    }
  });

  sessionTest(test, `a press outside the Review window's menu closes it and the overlay goes with it (${name})`, async (s) => {
    const { page } = s;
    await s.run('display 33');
    const stop = load ? load() : () => {};
    try {
      const { menu } = await openMenu(page, 120);
      const pane = await page.locator('.panel.results .pane').boundingBox();
      const line = await page.locator('.cmdline').boundingBox();
      // The press outside closes the menu; at once nothing covers the page,
      // whether or not the program has answered yet.
      await page.mouse.click(pane.x + pane.width / 2, pane.y + pane.height / 2);
      assert.equal(await menu.count(), 0, 'the menu closed by the press');
      assert.equal(await under(page, line, '.cmdline'), '', 'the Command line, nothing over it, under the mouse');
      await until(() => s.inputAnswered(), 'the program at rest');
      assert.equal(await page.locator('.menupopup.track').count(), 0, 'the menu not shown again');
    } finally {
      stop();
    }
  });
}
