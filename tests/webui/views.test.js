// The web views of the menus, toolbar, boxes and dialogs, the Review and
// Variables lists, the Viewer, the clipboard and the Graph window, in a real
// browser.  The rules are the window code's and tested headlessly; these
// check that the page shows the program's state and that its input reaches
// the program.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sessionTest, until, sleep } = require('./support.js');

// The item of an open menu popup whose label is text.
const exactly = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
const menuItem = (page, text) => page.locator('.menupopup .item').filter({ has: page.locator('.label', { hasText: exactly(text) }) });

sessionTest(test, 'menus take their states from the program, and the toolbar types its command', async (s) => {
  const { page } = s;
  // The File menu's states come from the program when it opens: Save is grey
  // without data and usable with it; Open never greys.
  const file = page.locator('#menubar .top:has-text("File")');
  await file.click();
  await until(async () => ((await menuItem(page, 'Save').getAttribute('class')) || '').includes('grey'), 'Save greyed');
  assert.ok(!(await menuItem(page, 'Open...').getAttribute('class')).includes('grey'));
  // The shortcut stands apart, right-aligned; the "&" letter is underlined.
  assert.equal(await menuItem(page, 'Open...').locator('.keys').textContent(), 'Ctrl+O');
  assert.equal(await page.locator('#menubar .top:has-text("File") u').textContent(), 'F');
  await page.keyboard.press('Escape');
  await s.run('set obs 3');
  await file.click();
  await until(async () => !((await menuItem(page, 'Save').getAttribute('class')) || '').includes('grey'), 'Save enabled');
  // A submenu opens beside its item, with the program's items.
  await menuItem(page, 'Log').hover();
  await page.locator('.menupopup .menupopup .item', { hasText: 'Begin...' }).waitFor();
  await page.keyboard.press('Escape');

  // The Data Editor button types `edit`, which is echoed.
  const button = page.locator('.ctl.toolbar .tool[data-id="86"]');
  assert.match(await button.getAttribute('title'), /Data Editor/);
  await button.click();
  await s.row('. edit');
});

sessionTest(test, 'a message box is a modal overlay that a reload shows again', async (s) => {
  const { page } = s;
  await s.type('capture window stopbox rusure "Sure?"');
  const box = page.locator('.msgbox');
  await box.waitFor();
  assert.match(await box.textContent(), /Sure\?/);
  assert.deepEqual(await box.locator('.boxbutton').allTextContents(), ['OK', 'Cancel']);
  // The desk under it takes no input.
  assert.equal(await page.locator('.cmdline').isDisabled(), true);
  await page.reload();
  await page.locator('.msgbox').waitFor();
  await page.locator('.msgbox .boxbutton', { hasText: 'Cancel' }).click();
  await page.locator('.msgbox').waitFor({ state: 'detached' });
  await s.type('display _rc');
  await s.row('1');
  // Esc answers Cancel, Enter the default button.
  await s.type('capture window stopbox rusure "Again?"');
  await page.locator('.msgbox').waitFor();
  await page.keyboard.press('Enter');
  await page.locator('.msgbox').waitFor({ state: 'detached' });
  await s.type('display "rc=" _rc');
  await s.row('rc=0');
});

sessionTest(test, 'General Preferences: a custom scheme enables the colour buttons, and Cancel puts the old scheme back', async (s) => {
  const { page } = s;
  const bg = () => page.$eval('.panel.results .pane', (p) => getComputedStyle(p).backgroundColor);
  const before = await bg();
  await page.click('#menubar .top:has-text("Prefs")');
  await menuItem(page, 'General Preferences...').click();
  const sheet = page.locator('.panel.dialog');
  await sheet.waitFor();
  const scheme = sheet.locator('select.ctl.combo[data-id="1040"]');
  await scheme.waitFor();
  const colourButton = sheet.locator('.ctl.button[data-id="1021"]');
  assert.equal(await colourButton.isDisabled(), true, 'a standard scheme has no colour buttons');
  const options = await scheme.locator('option').allTextContents();
  const custom = options.indexOf('Custom 1');
  assert.ok(custom >= 0, JSON.stringify(options));
  await scheme.selectOption({ index: custom });
  await until(async () => !(await colourButton.isDisabled()), 'the colour buttons enabled');
  // A scheme chosen in the sheet shows at once; Cancel puts the old one back.
  const standard = options.findIndex((o, i) => i !== custom && !/Custom/.test(o));
  await scheme.selectOption({ index: standard === (await scheme.evaluate((n) => n.selectedIndex)) ? standard + 1 : standard });
  await sheet.locator('.ctl.button', { hasText: 'Cancel' }).click();
  await sheet.waitFor({ state: 'detached' });
  await until(async () => (await bg()) === before, `the old background ${before}`);
});

sessionTest(test, 'the Review and Variables lists show the program\'s rows and answer clicks', async (s) => {
  const { page } = s;
  await s.run('set obs 3');
  await s.run('generate price = 10');
  await s.run('display 7*6');
  const review = page.locator('.panel[data-cls="ZaReview"] .ctl.list');
  await until(async () => {
    const rows = await review.locator('.item').allTextContents();
    return rows.slice(-3).join('|') === 'set obs 3|generate price = 10|display 7*6';
  }, 'the three commands in the Review list');
  // A double click runs one again.
  await review.locator('.item', { hasText: 'display 7*6' }).dblclick();
  await until(async () => (await s.rows()).filter((r) => r.trimEnd() === '42').length >= 2, 'the command run again');
  // A click on a variable inserts its name into the Command line.
  await page.locator('.cmdline').fill('list');
  await page.locator('.cmdline').press('End');
  const name = page.locator('.panel[data-cls="ZaVars"] .dtext', { hasText: /^price/ });
  const at = await name.first().boundingBox();
  await page.mouse.click(at.x + 4, at.y + at.height / 2);
  await until(async () => (await page.inputValue('.cmdline')) === 'list price', 'the name inserted');
});
