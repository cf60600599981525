// The built-in dialogs in a real browser: the value-label editor and its
// small boxes show as modal overlays drawn by the one controls renderer, and
// what the page types and clicks reaches the editor.  The editor's rules are
// tested headlessly (tests/dialogs/test_builtin_dialogs.cpp).
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sessionTest, until } = require('./support.js');

// The dialog panel whose caption is exactly title.
const dialogTitled = (page, title) => page.locator('.panel.dialog')
  .filter({ has: page.locator('.caption .title', { hasText: new RegExp(`^${title.replace(/[.]/g, '\\.')}$`) }) });
const button = (panel, label) => panel.locator('.ctl.button', { hasText: new RegExp(`^${label.replace(/[.]/g, '\\.')}$`) });

sessionTest(test, 'the value-label editor opens as a modal overlay and records what it changes', async (s) => {
  const { page } = s;
  await s.run('labeldefine_dlg');
  const editor = dialogTitled(page, 'Define value labels');
  await editor.waitFor();
  // Modal: the desk under it takes no input.
  await until(async () => page.locator('.cmdline').isDisabled(), 'the Command line disabled');
  assert.ok(await page.evaluate(() => document.body.classList.contains('framedisabled')));
  assert.equal(await button(editor, 'Add...').isDisabled(), true, 'Add waits for a label');

  await button(editor, 'Define...').click();
  const name = dialogTitled(page, 'Define new label');
  await name.waitFor();
  const ok = button(name, 'OK');
  assert.equal(await ok.isDisabled(), true, 'no name yet');
  await name.locator('input.ctl.edit').pressSequentially('yesno');
  await until(async () => !(await ok.isDisabled()), 'OK enabled for a new name');
  await ok.click();

  const value = dialogTitled(page, 'Add value');
  await value.waitFor();
  await value.locator('input.ctl.edit[data-id="1057"]').pressSequentially('1');
  // Tab is a dialog key: the program moves the focus to the text.
  await page.keyboard.press('Tab');
  const text = value.locator('input.ctl.edit[data-id="1058"]');
  await until(async () => text.evaluate((n) => document.activeElement === n), 'the text field focused');
  await page.keyboard.type('yes');
  await until(async () => !(await button(value, 'OK').isDisabled()), 'OK enabled for a value and a text');
  await button(value, 'OK').click();
  await s.row('- label define yesno 1 "yes"');
  // The editor asks for further values; Cancel ends that.
  await until(async () => (await dialogTitled(page, 'Add value').count()) === 1, 'Add value asked again');
  await button(dialogTitled(page, 'Add value'), 'Cancel').click();
  await dialogTitled(page, 'Add value').waitFor({ state: 'detached' });

  // The label is selected and its row shows value and text.
  await until(async () => (await editor.locator('.ctl.list:not(.listview) .item.sel').allTextContents()).join() === 'yesno',
    'yesno selected');
  await until(async () => (await editor.locator('.listview .item').allTextContents()).join('|') === '1  yes',
    'the row of 1');

  await button(editor, 'Close').click();
  await editor.waitFor({ state: 'detached' });
  await until(async () => !(await page.locator('.cmdline').isDisabled()), 'the Command line usable again');
  await s.run('label list yesno');
  await s.row('yesno:');
});
