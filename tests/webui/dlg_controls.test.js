// The controls of a dialog file in the web view: a radio group, a drop-down
// list and a colour button show the values the program gave them, and what
// the user does on the page (a click, a choice, a colour picked in the
// colour dialog) reaches the program and comes back through OK's command.
// The controls' rules are the window code's and tested headlessly; this
// checks the wiring.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { sessionTest, until } = require('./support.js');

const DIALOG = [
  'VERSION 8.2', 'POSITION 40 30 300 120', 'OK ok1', 'CANCEL can1',
  'LIST shown', 'BEGIN', 'One', 'Two', 'Three', 'END',
  'LIST vals', 'BEGIN', '1', '2', '3', 'END',
  'DIALOG main, label("Pick")', 'BEGIN',
  'RADIO r1 10 10 80 ., first label(Ten)',
  'RADIO r2 10 30 80 ., label(Twenty)',
  'RADIO r3 10 50 80 ., last label(Thirty) default(1)',
  'COMBOBOX co 100 10 80 ., dropdownlist contents(shown) values(vals) default(2)',
  'COLOR cl 100 40 40 ., default(255 0 0)',
  'END',
  'PROGRAM command', 'BEGIN',
  'put "global picked " main.co',
  'if main.r1 {', 'put "-r1"', '}',
  'if main.r2 {', 'put "-r2"', '}',
  'if main.r3 {', 'put "-r3"', '}',
  'put "-" main.cl',
  'END', ''].join('\n');

// The colour at the middle of the colour button's swatch, as "r,g,b".
function swatch(dialog) {
  return dialog.locator('[data-id="104"] canvas').evaluate((cv) => {
    const d = cv.getContext('2d').getImageData(Math.floor(cv.width / 2), Math.floor(cv.height / 2), 1, 1).data;
    return `${d[0]},${d[1]},${d[2]}`;
  });
}

sessionTest(test, 'a radio group, a drop-down list and a colour button round-trip their values through the page', async (s) => {
  const { page } = s;
  fs.writeFileSync(path.join(s.dir, 'work', 'pick.dlg'), DIALOG);
  await s.run('_dialog show pick');
  const dialog = page.locator('.panel[data-cls="resourceclass"]');
  await dialog.waitFor();
  // The controls take identifiers from 100 in the order of the file.
  const radio = (n) => dialog.locator(`.ctl.radio[data-id="${99 + n}"] input`);
  const combo = dialog.locator('select.ctl.combo[data-id="103"]');
  // What the program set shows: the third radio button, the item of the
  // value 2, the red swatch.
  await until(async () => await radio(3).isChecked() && !(await radio(1).isChecked()), 'the third radio button checked');
  assert.equal(await combo.evaluate((n) => n.options[n.selectedIndex].textContent), 'Two');
  await until(async () => (await swatch(dialog)) === '255,0,0', 'the red swatch');

  // The page's input: the first radio button, the third item, a blue colour.
  await radio(1).click();
  await until(async () => await radio(1).isChecked() && !(await radio(3).isChecked()), 'the first radio button checked');
  await combo.selectOption({ index: 2 });
  await dialog.locator('[data-id="104"]').click();
  const chooser = page.locator('.msgbox.colourdlg');
  await chooser.waitFor();
  await chooser.locator('input[type="color"]').fill('#0000ff');
  await chooser.locator('.boxbutton', { hasText: 'OK' }).click();
  await chooser.waitFor({ state: 'detached' });
  await until(async () => (await swatch(dialog)) === '0,0,255', 'the blue swatch');

  // OK builds the command from the values the page set.
  await dialog.locator('.ctl.button', { hasText: 'OK' }).click();
  await dialog.waitFor({ state: 'detached' });
  await s.run('display "$picked"');
  await s.row('3-r1-0 0 255');
});
