// Minimised windows on the page: every way of bringing a window forward (a
// key, a menu item, a toolbar button) restores it from minimised and gives
// it the focus, and a minimised window's bar holds its buttons.  The rules
// are the window code's; these check what the page shows and where keys go.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sessionTest, until } = require('./support.js');

const SHORT = { timeout: 5000 };

// Minimises the panel with its caption's button, then clicks the Command line.
async function minimise(s, panel) {
  await panel.locator('.capbtn.min').click();
  await until(async () => (await panel.getAttribute('class')).split(' ').includes('min'), 'the window minimised', 5000);
  await s.page.locator('.cmdline').click();
}

const restored = async (panel) => !(await panel.getAttribute('class')).split(' ').includes('min');

sessionTest(test, 'the Do-file Editor comes back from minimised by Ctrl+8, the Window menu and the toolbar, with the focus', async (s) => {
  const { page } = s;
  await page.locator('.cmdline').click();
  await page.keyboard.press('Control+8');
  const editor = page.locator('.panel[data-cls="ZaDoedit"]');
  const text = editor.locator('textarea.ctl.edit');
  await text.waitFor(SHORT);
  const ways = [
    ['Ctrl+8', async () => page.keyboard.press('Control+8')],
    ['Window > Do-file Editor', async () => {
      await page.locator('#menubar .top', { hasText: 'Window' }).click();
      await page.locator('.menupopup .item', { hasText: 'Do-file Editor' }).click();
    }],
    ['the toolbar', async () => page.locator('.ctl.toolbar .tool[data-id="85"]').click()],
  ];
  let typed = '';
  for (const [i, [name, bring]] of ways.entries()) {
    await minimise(s, editor);
    await bring();
    await until(() => restored(editor), `${name}: the editor restored`, 5000);
    const key = 'kmt'[i];
    await page.keyboard.type(key);
    typed += key;
    await until(async () => (await text.inputValue()) === typed, `${name}: "${typed}" in the editor's text`, 5000);
    assert.equal(await page.locator('.cmdline').inputValue(), '', `${name}: nothing in the Command line`);
  }
});

sessionTest(test, 'a minimised window\'s restore button lies inside its bar and restores it', async (s) => {
  const { page } = s;
  await s.run('doedit');
  // Each window is opened just before its turn: the one opened last lies on
  // top, so that its caption's buttons are not covered by the other.
  const windows = [
    [page.locator('.panel[data-cls="ZaDoedit"]'), async () => {}],
    [page.locator('.panel[data-cls="ZantoLkParent"]'), () => page.locator('.ctl.toolbar .tool[data-id="80"]').click()],
  ];
  for (const [panel, open] of windows) {
    await open();
    await panel.waitFor(SHORT);
    await minimise(s, panel);
    const bar = await panel.boundingBox();
    const button = panel.locator('.capbtn.restore');
    const b = await button.boundingBox();
    assert.ok(b, 'a restore button');
    assert.ok(b.y >= bar.y && b.y + b.height <= bar.y + bar.height && b.x >= bar.x && b.x + b.width <= bar.x + bar.width,
      `the restore button ${JSON.stringify(b)} within the bar ${JSON.stringify(bar)}`);
    await button.click();
    await until(() => restored(panel), 'the window restored by its button', 5000);
  }
});
