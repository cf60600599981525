// A dialog file's passive controls on the page: a label or a group box that
// comes first takes no focus (keys typed as the dialog shows go into its
// first field), and a group box is drawn, its frame and its title, over the
// page of the dialog that holds it.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { sessionTest, until, decodePng } = require('./support.js');

const SHORT = 20000;

function dialogFile(first) {
  return ['VERSION 8.2', 'POSITION 40 30 300 160', 'OK ok1', 'CANCEL can1',
    'DIALOG main, label("First a passive control")', 'BEGIN',
    first,
    'EDIT e1 20 50 200 .',
    'EDIT e2 20 80 200 .',
    'END', ''].join('\n');
}

async function show(s, name, first) {
  fs.writeFileSync(path.join(s.dir, 'work', `${name}.dlg`), dialogFile(first));
  await s.run(`_dialog show ${name}`);
  const dialog = s.page.locator('.panel[data-cls="resourceclass"]');
  await dialog.locator('input.ctl.edit').first().waitFor({ timeout: SHORT });
  return dialog;
}

// The fields' texts from the top down.
const values = (dialog) => dialog.locator('input.ctl.edit').evaluateAll((fs) =>
  fs.map((f) => [f.getBoundingClientRect().top, f.value]).sort((a, b) => a[0] - b[0]).map((v) => v[1]));

const FIRSTS = [
  ['a label', 'TEXT t0 10 10 200 ., label("A label")'],
  ['a group box', 'GROUPBOX g0 10 5 260 110, label("A group")'],
];

for (const [what, first] of FIRSTS) {
  sessionTest(test, `a dialog whose first control is ${what} opens with the focus on its first field`, async (s) => {
    const dialog = await show(s, 'passive', first);
    await s.page.keyboard.type('q0');
    await until(async () => (await values(dialog)).join('|') === 'q0|', `"q0" in the first field (fields: ${
      JSON.stringify(await values(dialog).catch(() => null))})`, SHORT);
    // Tab goes on to the second field: the label or box is no stop on the way.
    await s.page.keyboard.press('Tab');
    await s.page.keyboard.type('r1');
    await until(async () => (await values(dialog)).join('|') === 'q0|r1', '"r1" in the second field', SHORT);
  });
}

sessionTest(test, 'a group box shows its frame and its title over the dialog\'s page', async (s) => {
  const { page } = s;
  const dialog = await show(s, 'grouped', 'GROUPBOX g0 10 5 260 110, label("Grouped fields")');
  const group = dialog.locator('.ctl.group');
  await until(async () => (await group.locator('legend').textContent()) === 'Grouped fields', 'the group\'s title');
  const g = await group.boundingBox();
  const l = await group.locator('legend').boundingBox();
  const png = decodePng(await page.screenshot());
  // The page's own colour, inside the box away from its frame and fields.
  const bg = png.at(Math.round(g.x + g.width - 20), Math.round(g.y + g.height - 8));
  const differs = (x, y) => png.at(x, y).some((v, k) => Math.abs(v - bg[k]) > 24);
  // The frame: its left edge, part way down, shows ink in its first pixels.
  const frameRows = [0.3, 0.5, 0.7].map((f) => Math.round(g.y + g.height * f));
  const left = Math.round(g.x);
  for (const y of frameRows)
    assert.ok([left, left + 1, left + 2].some((x) => differs(x, y)), `the group's left edge drawn at y=${y}`);
  // The title: dark letters inside the legend's box.
  let ink = 0;
  for (let y = Math.ceil(l.y); y < Math.floor(l.y + l.height); ++y)
    for (let x = Math.ceil(l.x); x < Math.floor(l.x + l.width); ++x)
      if (png.at(x, y).every((v) => v < 110)) ++ink;
  assert.ok(ink > 10, `the title's letters drawn (${ink} dark pixels)`);
});
