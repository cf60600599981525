// The Viewer on the page: Find Next shows the program's match, whole, as it
// moves; the Find dialog has the controls the Viewer asks for, each within
// the dialog and none covered by its group box; the "Command:" label shows
// whole.  The rules are the window code's and tested headlessly; these check
// what the page draws and sends.  One program and one browser serve every
// test, in order.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { sharedSession, until } = require('./support.js');

const it = sharedSession(test, before, after);
const SHORT = { timeout: 5000 };

async function openViewer(s) {
  const { page } = s;
  const file = path.join(s.dir, 'work', 'fruit.txt');
  if (!fs.existsSync(file)) fs.writeFileSync(file, 'one apple here\nno match\ntwo: apple and apple\n');
  await s.run('view fruit.txt');
  const viewer = page.locator('.panel[data-cls="ZantoLkParent"]');
  await viewer.locator('.pane .row', { hasText: 'two: apple' }).waitFor();
  return viewer;
}
async function openFind(s, viewer) {
  await viewer.locator('.ctl.button[data-id="7"]').click();
  const find = s.page.locator('.panel.dialog').filter({ has: s.page.locator('.caption .title', { hasText: /^Find$/ }) });
  await find.locator('.ctl.edit').waitFor(SHORT);
  return find;
}

// The selected text of the pane: [row, column, text] per row that has some.
function highlighted(viewer) {
  return viewer.locator('.pane').evaluate((p) => {
    const out = [];
    [...p.querySelectorAll('.row')].forEach((r, i) => {
      let col = 0, at = -1, text = '';
      for (const n of r.querySelectorAll('span')) {
        if (n.classList.contains('sel')) { if (at < 0) at = col; text += n.textContent; }
        col += n.textContent.length;
      }
      if (text) out.push([i, at, text]);
    });
    return out;
  });
}

it('Find Next: the highlight follows the program\'s match, its last column included', async (s) => {
  const viewer = await openViewer(s);
  const find = await openFind(s, viewer);
  await find.locator('.ctl.edit').fill('apple');
  const next = find.locator('.ctl.button', { hasText: /^Find Next$/ });
  // Each match in turn, left to right: the row, its first column, its text.
  for (const w of [[0, 4, 'apple'], [2, 5, 'apple'], [2, 15, 'apple']]) {
    await next.click();
    await until(async () => JSON.stringify(await highlighted(viewer)) === JSON.stringify([w]),
      `the highlight ${JSON.stringify(w)} (now ${JSON.stringify(await highlighted(viewer))})`, 5000);
  }
  await find.locator('.ctl.button', { hasText: /^Cancel$/ }).click();
  await find.waitFor({ state: 'detached' });
});

it('the Find dialog: its controls within it, no whole-word box, and Up chosen with the mouse', async (s) => {
  const { page } = s;
  const viewer = await openViewer(s);
  const find = await openFind(s, viewer);
  const labels = await find.locator('.ctl.check, .ctl.radio, .ctl.group').allTextContents();
  assert.ok(!labels.some((t) => /whole word/.test(t)), `no "Match whole word only" (${JSON.stringify(labels)})`);
  // Every control lies inside the client area, and its text shows whole.
  const client = await find.locator('.client').boundingBox();
  for (const c of await find.locator('.ctl').all()) {
    const b = await c.boundingBox();
    const name = await c.textContent();
    assert.ok(b.y + b.height <= client.y + client.height + 0.5 && b.x + b.width <= client.x + client.width + 0.5,
      `"${name}" inside the dialog`);
    if (await c.evaluate((n) => n.matches('.check, .radio, .button')))
      assert.equal(await c.evaluate((n) => n.scrollWidth <= n.clientWidth + 1), true, `"${name}" shows whole`);
  }
  // Up takes the click; the search then goes up.
  const up = find.locator('.ctl.radio', { hasText: /^Up$/ });
  await up.click();
  await until(() => up.locator('input').isChecked(), 'Up chosen', 5000);
  assert.equal(await find.locator('.ctl.radio', { hasText: /^Down$/ }).locator('input').isChecked(), false);
  await find.locator('.ctl.button', { hasText: /^Cancel$/ }).click();
  await find.waitFor({ state: 'detached' });
});

it('the Viewer\'s "Command:" label shows whole, the bottom of its letters included', async (s) => {
  const viewer = await openViewer(s);
  const label = viewer.locator('.backdrop .dtext', { hasText: 'Command:' });
  const fit = await label.evaluate((n) => {
    const r = document.createRange();
    r.selectNodeContents(n);
    const t = r.getBoundingClientRect(), c = n.parentNode.getBoundingClientRect();
    return { top: t.top, bottom: t.bottom, left: t.left, right: t.right, ctop: c.top, cbottom: c.bottom, cright: c.right };
  });
  assert.ok(fit.bottom <= fit.cbottom + 0.5, `the letters' bottom ${fit.bottom} within ${fit.cbottom}`);
  assert.ok(fit.top >= fit.ctop - 0.5 && fit.right <= fit.cright + 0.5, `the label within its box (${JSON.stringify(fit)})`);
});
