// The Do-file Editor on the page: `doedit` opens it with its menus, toolbar
// and status line; two lines typed into its text and Ctrl+D run in the
// Results pane; a selection made in the field and Do Selection run its line;
// Go to Line, Find and the preferences through the dialog renderer; Enter
// indents with auto-indent on; File > Close asks about the changes, and
// Don't Save closes it.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sessionTest, until } = require('./support.js');

sessionTest(test, 'the Do-file Editor: two typed lines and Ctrl+D run in the Results pane', async (s) => {
  const { page } = s;
  await s.run('doedit');
  const editor = page.locator('.panel[data-cls="ZaDoedit"]');
  const text = editor.locator('textarea.ctl.edit');
  await text.waitFor();
  await until(async () => (await editor.locator('.doedit-menubar .top').count()) === 4, 'the four menus');
  const status = editor.locator('.ctl.status');
  await until(async () => (await status.textContent()).includes('Line number: 1'), 'the status line');
  assert.equal(await editor.locator('.ctl.toolbar').count(), 1, 'one toolbar');

  await text.click();
  await page.keyboard.type('display 40+2');
  await page.keyboard.press('Enter');
  await page.keyboard.type('display "two lines"');
  await until(async () => (await status.textContent()).includes('Line number: 2'), 'the caret on line 2');
  await page.keyboard.press('Control+d');
  await s.row('42');
  await s.row('two lines');

  // Line 1 selected in the field, then Tools > Do Selection: line 1 alone runs.
  await page.keyboard.press('Control+Home');
  await page.keyboard.press('Shift+ArrowDown');
  const rowsOf = async (t) => (await s.rows()).filter((r) => r.trimEnd() === t).length;
  await editor.locator('.doedit-menubar .top', { hasText: 'Tools' }).click();
  await page.locator('.doedit-popup .item', { hasText: 'Do Selection' }).click();
  await until(async () => (await rowsOf('42')) === 2, 'line 1 run again');
  assert.equal(await rowsOf('two lines'), 1, 'line 2 not run again');

  // Go to Line through the dialog renderer: the field holds the current line.
  await text.focus();
  await page.keyboard.press('Control+l');
  const gotoLine = page.locator('.panel', { hasText: 'Go to Line' });
  const field = gotoLine.locator('input.ctl.edit');
  await until(async () => (await field.count()) === 1 && (await field.inputValue()) === '1', 'the line in Go to Line');
  await field.fill('2');
  await gotoLine.locator('button', { hasText: /^OK$/ }).click();
  await until(async () => (await status.textContent()).includes('Line number: 2'), 'the caret on line 2');

  // Find through the dialog renderer: the match selected, on line 1.
  await text.click();
  await page.keyboard.press('Control+f');
  const find = page.locator('.panel', { has: page.locator('.title', { hasText: /^Find$/ }) });
  const what = find.locator('input.ctl.edit');
  await what.waitFor();
  await what.fill('40');
  await find.locator('button', { hasText: 'Find Next' }).click();
  await until(async () => (await status.textContent()).includes('Line number: 1'), 'the match on line 1');
  await until(async () => await text.evaluate((n) => n.value.slice(n.selectionStart, n.selectionEnd)) === '40',
    'the match selected');
  await find.locator('button', { hasText: 'Cancel' }).click();
  await until(async () => (await find.count()) === 0, 'the Find dialog closed');

  // Edit > Preferences: Auto-indent on; Enter then repeats the line's blanks.
  await editor.locator('.doedit-menubar .top', { hasText: 'Edit' }).click();
  await page.locator('.doedit-popup .item', { hasText: 'Preferences' }).click();
  const prefs = page.locator('.panel', { hasText: 'Do-file Editor Preferences' });
  await prefs.locator('.ctl.check', { hasText: 'indent' }).click();
  await prefs.locator('button', { hasText: /^OK$/ }).click();
  await until(async () => (await prefs.count()) === 0, 'the preferences closed');
  await text.click();
  await page.keyboard.press('Control+End');
  await page.keyboard.press('Enter');
  await page.keyboard.type('\t x');
  await page.keyboard.press('Enter');
  await page.keyboard.type('y');
  await until(async () => (await text.inputValue()).endsWith('\n\t x\n\t y'), 'the new line indented',
    5000);

  // File > Close: the text has changed, so the question; Don't Save closes.
  await editor.locator('.doedit-menubar .top', { hasText: 'File' }).click();
  await page.locator('.doedit-popup .item', { hasText: 'Close' }).click();
  const dontSave = page.locator('button', { hasText: /Don.t Save/ });
  await dontSave.waitFor();
  await dontSave.click();
  await until(async () => (await editor.count()) === 0, 'the editor closed');
});
