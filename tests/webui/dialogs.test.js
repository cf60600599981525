// Dialogs of dialog files on the page, drawn by the one controls renderer:
// `_dialog show` of a two-page dialog draws its window, tab control, pages,
// fields and standard buttons at their pixel places; a value typed and OK
// echo the command the dialog built in the Results pane; a tab click shows
// the other page.  The rules (layout, u-actions, commit) are the dialog
// code's and tested headlessly; these check the wiring.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { sessionTest, until } = require('./support.js');

// Two pages of 300 x 120 with OK, Cancel, Submit, Help and Reset.
const TWO_PAGES = `VERSION 8.2
POSITION 40 30 300 120
OK ok1
CANCEL can1
SUBMIT sub1
HELP hlp1, view("help display")
RESET res1
DIALOG main, label("Say it") tabtitle("Main")
BEGIN
  EDIT e1 10 10 100 ., label("Variable")
  SPINNER sp 10 40 60 ., min(0) max(10) default(4)
END
DIALOG opt, label("Options") tabtitle("More")
BEGIN
  EDIT e2 10 10 150 ., default("two")
END
PROGRAM command
BEGIN
  require main.e1
  put "global dlgv " main.e1
END
`;

async function showDialog(s) {
  fs.writeFileSync(path.join(s.dir, 'work', 'two.dlg'), TWO_PAGES);
  await s.run('_dialog show two');
  const dlg = s.page.locator('.panel.dlgfile');
  await dlg.locator('.ctl.edit[data-id="100"]').first().waitFor();
  return dlg;
}

// A control's box relative to the dialog's client area.
function boxIn(dlg, selector) {
  return dlg.evaluate((d, sel) => {
    const c = d.querySelector('.client').getBoundingClientRect();
    const r = d.querySelector(sel).getBoundingClientRect();
    return [r.left - c.left, r.top - c.top, r.width, r.height].map(Math.round);
  }, selector);
}

sessionTest(test, 'a two-page dialog: its controls at their pixel places, y typed and OK echo the command', async (s) => {
  const { page } = s;
  const dlg = await showDialog(s);
  assert.equal(await dlg.locator('.caption .title').textContent(), 'Say it');
  // The client area: the pages' 300 x 120 and the button row, 16 wider and
  // 39 taller with the tab control.
  const client = await dlg.evaluate((d) => { const r = d.querySelector('.client').getBoundingClientRect(); return [r.width, r.height]; });
  assert.deepEqual(client.map(Math.round), [316, 189]);
  // The tab control at (5, 5), the first page's edit at (10, 10) of the page
  // at (8, 29); OK, Cancel and Submit at the right of the button row, Help
  // and Reset at its left.
  assert.deepEqual(await boxIn(dlg, '.ctl.tabs[data-id="96"]'), [5, 5, 307, 154]);
  assert.deepEqual(await boxIn(dlg, '.ctl.edit[data-id="100"]'), [18, 39, 100, 20]);
  assert.deepEqual(await boxIn(dlg, '.ctl.button[data-id="97"]'), [62, 163, 80, 20]);
  assert.deepEqual(await boxIn(dlg, '.ctl.button[data-id="98"]'), [147, 163, 80, 20]);
  assert.deepEqual(await boxIn(dlg, '.ctl.button[data-id="99"]'), [232, 163, 80, 20]);
  assert.deepEqual(await dlg.locator('.ctl.tabs .tab').allTextContents(), ['Main', 'More']);
  // The spinner: its field and arrows share the 60 pixels at (10, 40).
  const field = await boxIn(dlg, '.ctl.edit[data-id="101"]');
  const arrows = await boxIn(dlg, '.ctl.updown[data-id="101"]');
  assert.deepEqual([field[0], field[1], field[2] + arrows[2], arrows[0]], [18, 69, 60, field[0] + field[2]]);
  assert.equal(await dlg.locator('.ctl.edit[data-id="101"]').inputValue(), '4');
  // Help and Reset show their pictures; the controls use the dialog font.
  assert.deepEqual(await dlg.locator('.ctl.button.pic').evaluateAll((bs) => bs.map((b) => [b.title, b.querySelectorAll('canvas').length]).sort()),
    [['?', 1], ['R', 1]]);
  assert.equal(await dlg.locator('.ctl.edit[data-id="100"]').evaluate((n) => n.classList.contains('gui')), true);
  // Nothing covers the field.
  const inside = await dlg.evaluate((d) => {
    const r = d.querySelector('.ctl.edit[data-id="100"]').getBoundingClientRect();
    return document.elementFromPoint(r.left + 50, r.top + 10)?.dataset.id;
  });
  assert.equal(inside, '100');

  // y typed and OK: the command the dialog built runs through the Command
  // line, echoed, and the dialog closes.
  const e1 = dlg.locator('.ctl.edit[data-id="100"]');
  await e1.click();
  await e1.pressSequentially('y');
  await dlg.locator('.ctl.button[data-id="97"]').click();
  await s.row('. global dlgv y');
  await page.locator('.panel.dlgfile').waitFor({ state: 'detached' });
  await s.type('display "[$dlgv]"');
  await s.row('[y]');
});

sessionTest(test, 'a tab click shows the other page, the close box cancels, and keys press the buttons', async (s) => {
  const { page } = s;
  const dlg = await showDialog(s);
  // The control on top at the first edit's place.
  const onTop = () => dlg.evaluate((d) => {
    const r = d.querySelector('.ctl.edit[data-id="100"]').getBoundingClientRect();
    const n = document.elementFromPoint(r.left + 5, r.top + 5);
    return n && n.classList.contains('edit') ? `${n.dataset.id}:${n.value}` : n?.className;
  });
  assert.equal(await onTop(), '100:');
  await dlg.locator('.ctl.tabs .tab', { hasText: 'More' }).click();
  // The second page covers the first: its edit, holding its default, is there.
  await until(async () => (await onTop()) === '100:two', 'the second page on top');
  assert.match(await dlg.locator('.ctl.tabs .tab.sel').textContent(), /More/);
  await dlg.locator('.ctl.tabs .tab', { hasText: 'Main' }).click();
  await until(async () => (await onTop()) === '100:', 'the first page on top again');
  // The close box presses Cancel: the dialog goes, nothing is run.
  await dlg.locator('.capbtn.close').click();
  await page.locator('.panel.dlgfile').waitFor({ state: 'detached' });
  await s.run('display "after"');
  assert.ok(!(await s.rows()).some((r) => r.startsWith('. global dlgv')));

  // Keys in a field: Shift+Enter presses Submit (the dialog stays), Esc Cancel.
  await s.run('_dialog show two');
  const e1 = page.locator('.panel.dlgfile .ctl.edit[data-id="100"]').first();
  await e1.click();
  await e1.pressSequentially('z');
  await e1.press('Shift+Enter');
  await s.row('. global dlgv z');
  assert.equal(await page.locator('.panel.dlgfile').count(), 1);
  await e1.press('Escape');
  await page.locator('.panel.dlgfile').waitFor({ state: 'detached' });
});
