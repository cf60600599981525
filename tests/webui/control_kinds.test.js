// Each kind of dialog control under the mouse and the keyboard on the page.
// The program holds the focus, the caret and the selection: a click or a key
// goes to the program, and the page shows where the program put the focus,
// so that the next key lands in the control the program chose.  A group box
// never covers the controls inside it.  The controls' rules are the window
// code's and tested headlessly; these check that the page follows them.
// One program and one browser serve every test, in order.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { sharedSession, until } = require('./support.js');

const it = sharedSession(test, before, after);
const SHORT = 5000;

// The group box comes first, so that the program stacks it above the
// controls inside it, as a dialog file often does.
const DIALOG = [
  'VERSION 8.2', 'POSITION 40 30 340 250', 'OK ok1', 'CANCEL can1',
  'LIST items', 'BEGIN', 'alpha', 'beta', 'gamma', 'END',
  'DIALOG main, label("Kinds")', 'BEGIN',
  'GROUPBOX gb 5 5 210 75, label("Group")',
  'CHECKBOX ck 15 22 120 ., label("Check")',
  'RADIO r1 15 48 60 ., first label(One)',
  'RADIO r2 90 48 60 ., last label(Two)',
  'EDIT ed 10 90 120 .',
  'SPINNER sp 140 90 60 ., min(0) max(10) default(4)',
  'LISTBOX lb 10 120 100 60, contents(items)',
  'COMBOBOX co 120 120 100 ., dropdownlist contents(items) default(alpha)',
  'BUTTON bt 230 10 80 ., label(Push) onpush(gaction main.ed.setvalue pushed)',
  'COLOR cl 230 40 40 ., default(255 0 0)',
  'END',
  'PROGRAM command', 'BEGIN',
  'put "global got " main.ck "/" main.r1 main.r2 "/" main.ed "/" main.sp "/" main.lb "/" main.co',
  'END', ''].join('\n');

// Control identifiers: from 100 in the order of the file.
const ID = { gb: 100, ck: 101, r1: 102, r2: 103, ed: 104, sp: 105, lb: 106, co: 107, bt: 108, cl: 109 };

async function openKinds(s) {
  const file = path.join(s.dir, 'work', 'kinds.dlg');
  if (!fs.existsSync(file)) fs.writeFileSync(file, DIALOG);
  await s.run('_dialog show kinds');
  const dialog = s.page.locator('.panel[data-cls="resourceclass"]');
  await dialog.locator(`.ctl[data-id="${ID.bt}"]`).waitFor();
  return dialog;
}

// The control the program has the focus on (its identifier), and the one
// the page's keys go to.
function focusOf(dialog) {
  return dialog.evaluate((d) => {
    const p = d.querySelector('.ctl.focus');
    const a = document.activeElement;
    const c = a && a.closest('.ctl');
    return { program: p ? Number(p.dataset.id) : 0, page: c && d.contains(c) ? Number(c.dataset.id) : 0 };
  });
}
async function focused(dialog, id, what) {
  await until(async () => {
    const f = await focusOf(dialog);
    return f.program === id && f.page === id;
  }, `${what}: the focus on ${id} (now ${JSON.stringify(await focusOf(dialog).catch(() => null))})`, SHORT);
}

async function closeWithOk(s, dialog) {
  await dialog.locator('.ctl.button', { hasText: /^OK$/ }).click();
  await dialog.waitFor({ state: 'detached' });
  await s.run('display "[$got]"');
}

it('the mouse: a group box covers none of its controls, and each kind takes its click', async (s) => {
  const { page } = s;
  const dialog = await openKinds(s);
  const check = dialog.locator(`.ctl[data-id="${ID.ck}"]`);
  const two = dialog.locator(`.ctl[data-id="${ID.r2}"]`);
  // What the mouse meets inside the group box is the control, not the box.
  for (const loc of [check, two]) {
    const b = await loc.boundingBox();
    const hit = await page.evaluate(([x, y]) => {
      const e = document.elementFromPoint(x, y);
      const c = e && e.closest('.ctl');
      return c ? Number(c.dataset.id) : 0;
    }, [b.x + 8, b.y + b.height / 2]);
    assert.notEqual(hit, ID.gb, 'the group box lies over a control inside it');
  }
  await check.click();
  await until(() => check.locator('input').isChecked(), 'the check box checked', SHORT);
  await focused(dialog, ID.ck, 'a clicked check box');
  await two.click();
  await until(() => two.locator('input').isChecked(), 'the second radio button chosen', SHORT);
  // The list and the drop-down list take a choice; the spinner's arrows step.
  await dialog.locator(`.ctl[data-id="${ID.lb}"] .item`, { hasText: 'beta' }).click();
  await until(async () => (await dialog.locator(`.ctl[data-id="${ID.lb}"] .item.sel`).textContent()) === 'beta',
    'beta chosen', SHORT);
  await dialog.locator(`select.ctl[data-id="${ID.co}"]`).selectOption({ label: 'gamma' });
  await dialog.locator('.ctl.updown button').first().click();
  const spin = dialog.locator(`.ctl.edit[data-id="${ID.sp}"]`);
  await until(async () => (await spin.inputValue()) === '5', 'the spinner stepped to 5', SHORT);
  await dialog.locator(`.ctl[data-id="${ID.bt}"]`).click();
  const edit = dialog.locator(`.ctl.edit[data-id="${ID.ed}"]`);
  await until(async () => (await edit.inputValue()) === 'pushed', 'the button\'s action', SHORT);
  // The colour button opens the colour chooser.
  await dialog.locator(`.ctl[data-id="${ID.cl}"]`).click();
  const chooser = page.locator('.msgbox.colourdlg');
  await chooser.waitFor({ timeout: SHORT });
  await chooser.locator('.boxbutton', { hasText: 'Cancel' }).click();
  await chooser.waitFor({ state: 'detached' });
  // A click in the edit field puts the program's focus there.
  await edit.click();
  await focused(dialog, ID.ed, 'a clicked edit field');
  await closeWithOk(s, dialog);
  await s.row('[1/01/pushed/5/beta/gamma]');
});

it('the keyboard: Tab follows the program\'s order, Space, arrows and Up/Down act on the focused kind', async (s) => {
  const { page } = s;
  const dialog = await openKinds(s);
  const edit = dialog.locator(`.ctl.edit[data-id="${ID.ed}"]`);
  const spin = dialog.locator(`.ctl.edit[data-id="${ID.sp}"]`);
  const start = Number(await spin.inputValue());
  const combo = await dialog.locator(`select.ctl[data-id="${ID.co}"]`).evaluate((n) => n.options[n.selectedIndex].textContent);
  await edit.click();
  await focused(dialog, ID.ed, 'the edit field clicked');
  // Typed at once after Tab: the keys land where the program moved the focus.
  await page.keyboard.press('Control+A');
  await page.keyboard.type('ab');
  await page.keyboard.press('Tab');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowDown');
  await until(async () => (await spin.inputValue()) === String(start + 1), 'Up, Up, Down stepped the spinner by one', SHORT);
  assert.equal(await edit.inputValue(), 'ab');
  await focused(dialog, ID.sp, 'Tab from the edit field');
  // Shift+Tab goes back.
  await page.keyboard.press('Shift+Tab');
  await focused(dialog, ID.ed, 'Shift+Tab from the spinner');
  // A check box clicked takes Space; a radio button takes Down (the focus
  // moves, the choice stays) and Space (it is chosen).
  const check = dialog.locator(`.ctl[data-id="${ID.ck}"]`);
  const wasOn = await check.locator('input').isChecked();
  await check.click();
  await until(async () => (await check.locator('input').isChecked()) !== wasOn, 'the click toggled the check box', SHORT);
  await page.keyboard.press('Space');
  await until(async () => (await check.locator('input').isChecked()) === wasOn, 'Space toggled it back', SHORT);
  const one = dialog.locator(`.ctl[data-id="${ID.r1}"]`), two = dialog.locator(`.ctl[data-id="${ID.r2}"]`);
  await one.click();
  await until(() => one.locator('input').isChecked(), 'One chosen', SHORT);
  await page.keyboard.press('ArrowDown');
  await focused(dialog, ID.r2, 'Down from One');
  assert.equal(await one.locator('input').isChecked(), true, 'Down only moves the focus');
  await page.keyboard.press('Space');
  await until(() => two.locator('input').isChecked(), 'Space chose Two', SHORT);
  // The list: a click, then Down and Down move its selection.
  const list = dialog.locator(`.ctl[data-id="${ID.lb}"]`);
  await list.locator('.item', { hasText: 'alpha' }).click();
  await focused(dialog, ID.lb, 'the list clicked');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await until(async () => (await list.locator('.item.sel').textContent()) === 'gamma', 'Down, Down chose gamma', SHORT);
  // Tab goes on in the program's order to the drop-down list and the push
  // button; Space presses the button.
  await edit.fill('');
  await list.locator('.item', { hasText: 'gamma' }).click();
  await focused(dialog, ID.lb, 'the list clicked again');
  await page.keyboard.press('Tab');
  await focused(dialog, ID.co, 'Tab from the list');
  await page.keyboard.press('Tab');
  await focused(dialog, ID.bt, 'Tab from the drop-down list');
  await page.keyboard.press('Space');
  await until(async () => (await edit.inputValue()) === 'pushed', 'Space pressed the button', SHORT);
  // Tab on to the colour button, whose Space opens the colour chooser.
  await page.keyboard.press('Tab');
  await focused(dialog, ID.cl, 'Tab from the push button');
  await page.keyboard.press('Space');
  const chooser = page.locator('.msgbox.colourdlg');
  await chooser.waitFor({ timeout: SHORT });
  await chooser.locator('.boxbutton', { hasText: 'Cancel' }).click();
  await chooser.waitFor({ state: 'detached' });
  // Enter presses OK.
  await edit.click();
  await page.keyboard.press('Enter');
  await dialog.waitFor({ state: 'detached' });
  await s.run('display "[$got]"');
  await s.row(`[${wasOn ? 1 : 0}/01/pushed/${start + 1}/gamma/${combo}]`);
});
