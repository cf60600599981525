// The programmable dialog of `wdlg` in a real browser: its window is a panel
// on the desk drawn by the controls renderer, typing reaches the control's
// macro, and a button whose command ends with 3000 closes it and gives
// `wdlg` its result.  The dialog's rules are tested headlessly
// (tests/frontend/test_wdlg.cpp); this checks the wiring.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sessionTest, until } = require('./support.js');

sessionTest(test, 'a wdlg button ending with 3000 round-trips through the page', async (s) => {
  const { page } = s;
  await s.run('global done "exit 3000"');
  await s.run('global name "first"');
  await s.run('global c "0"');
  await s.run('wdctl edit 5 5 80 12 name');
  await s.run('wdctl check "Tick" 5 20 80 10 c');
  await s.run('wdctl button "Done" 5 35 40 12 done default');
  await s.type('capture wdlg "Web dialog" . . 120 70');

  const dlg = page.locator('.panel[data-cls="ZaDialog"]');
  await dlg.waitFor();
  assert.equal(await dlg.locator('.caption .title').textContent(), 'Web dialog');
  // The Command window is hidden while the dialog runs.
  await until(async () => !(await page.locator('.cmdline').isVisible()), 'the Command line hidden');

  const edit = dlg.locator('input.ctl.edit');
  await until(async () => (await edit.inputValue()) === 'first', 'the edit field showing its macro');
  await edit.fill('typed in the page');
  const tick = dlg.locator('label.ctl.check');
  await tick.click();
  await until(async () => tick.locator('input').isChecked(), 'the box checked by the program');

  await dlg.locator('button.ctl.button', { hasText: 'Done' }).click();
  await dlg.waitFor({ state: 'detached' });
  await s.type('display "rc=" _rc " c=$c name=$name"');
  await s.row('rc=3000 c=1 name=typed in the page');
});
