// The Do-file Editor on the page: `doedit` opens it with its menus, toolbar
// and status line; two lines typed into its text and Ctrl+D run in the
// Results pane; a selection made in the field and Do Selection run its line;
// Go to Line, Find and the preferences through the dialog renderer; Enter
// indents with auto-indent on; File > Close asks about the changes, and
// Don't Save closes it.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sessionTest, until, sleep } = require('./support.js');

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

// The program's state of the text comes back behind the page's typing when
// the program is slow: a state from before a paste (here the select-all the
// page sent before it typed) must not be taken for the paste's answer, which
// would put the old text back and lose what was typed and pasted.  The
// program's messages are held back while the keys go, then let through in
// order.
sessionTest(test, 'a state of the text older than the typing before a paste changes nothing', async (s) => {
  const { page } = s;
  let holding = false;
  const held = [];
  let toPage = null;
  await page.routeWebSocket(/\/ws$/, (ws) => {
    const server = ws.connectToServer();
    toPage = ws;
    server.onMessage((m) => (holding ? held.push(m) : ws.send(m)));
  });
  // The page again, its socket through the route.
  await page.reload();
  await page.waitForSelector('.panel.results .pane .row');
  await s.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: s.origin });
  await page.evaluate(() => navigator.clipboard.writeText('55'));
  await s.run('doedit');
  const editor = page.locator('.panel[data-cls="ZaDoedit"]');
  const text = editor.locator('textarea.ctl.edit');
  await text.waitFor();
  await text.click();
  await page.keyboard.type('abc');
  await until(async () => (await text.inputValue()) === 'abc' && s.inputAnswered(), 'the typed text');
  holding = true;
  await page.keyboard.press('Control+A');
  await page.keyboard.type('display 12');
  await page.keyboard.press('Control+V');
  await sleep(500);
  holding = false;
  for (const m of held.splice(0)) toPage.send(m);
  await page.keyboard.type('34');
  await until(() => s.inputAnswered(), 'the keys answered');
  await sleep(500);
  assert.equal(await text.inputValue(), 'display 125534');
  // The program holds the same text: Ctrl+D runs it.
  await page.keyboard.press('Control+d');
  await s.row('125534');
});
