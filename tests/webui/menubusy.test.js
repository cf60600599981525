// The File menu opened on the page while a typed command runs: its states
// come from the program at that moment, so the Log submenu is grey while
// `sleep` runs and Open stays usable.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sessionTest, until } = require('./support.js');

const exactly = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
const menuItem = (page, text) => page.locator('.menupopup .item').filter({ has: page.locator('.label', { hasText: exactly(text) }) });
const grey = async (item) => ((await item.getAttribute('class')) || '').includes('grey');

sessionTest(test, 'the File menu greys Log while sleep runs and keeps Open', async (s) => {
  const { page } = s;
  const file = page.locator('#menubar .top:has-text("File")');
  await file.click();
  await until(async () => !(await grey(menuItem(page, 'Log'))), 'Log usable at the prompt');
  await page.keyboard.press('Escape');
  await s.run('sleep 4000');
  await file.click();
  await until(async () => grey(menuItem(page, 'Log')), 'Log greyed while sleep runs');
  assert.ok(!(await grey(menuItem(page, 'Open...'))), 'Open stays usable');
  await page.keyboard.press('Escape');
  // When the sleep has ended the submenu is usable again.
  await s.run('display "after"');
  await s.row('after');
  await file.click();
  await until(async () => !(await grey(menuItem(page, 'Log'))), 'Log usable again');
  await page.keyboard.press('Escape');
});
