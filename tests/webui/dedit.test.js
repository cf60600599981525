// The Data Editor on the page: `edit` shows the grid with its buttons and
// cell box drawn once, a value typed on the grid and Enter echoes in the
// Results pane, and the thumb dragged to the middle of a million
// observations brings observations near 500,000 into view.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sessionTest, until } = require('./support.js');

// A million observations under the sanitizers on a busy machine: the
// generate and the editor's automatic Preserve take their time.
const LONG = 240000;

sessionTest(test, 'the Data Editor: the grid, a typed value echoed, the thumb over a million observations', async (s) => {
  const { page } = s;
  await s.run('set memory 64m');
  await s.run('set obs 1000000');
  await s.run('generate x = _n');
  await s.type('edit');
  const editor = page.locator('.panel[data-cls="ZantoEd"]');
  const grid = editor.locator('canvas.dedit-grid');
  await grid.waitFor({ timeout: LONG });
  await s.row('- preserve');
  // The buttons and the cell box come from the controls renderer, once each.
  const box = editor.locator('.ctl.edit');
  await until(async () => (await editor.locator('button.ctl', { hasText: /^Sort$/ }).count()) === 1, 'one Sort button');
  assert.equal(await editor.locator('button', { hasText: /^Sort$/ }).count(), 1, 'no second copy of the buttons');
  assert.equal(await box.count(), 1, 'one cell box');
  await until(async () => (await box.inputValue()) === '1', 'the first cell in the cell box');

  // 5 typed on the grid starts the cell's edit in the box; Enter stores it.
  await grid.focus();
  await until(() => page.evaluate(() => document.activeElement?.classList.contains('dedit-grid')), 'the grid focused');
  await page.keyboard.type('5');
  await until(async () => (await box.inputValue()) === '5' &&
    await box.evaluate((n) => document.activeElement === n), 'the cell box holding the 5 typed');
  await page.keyboard.press('Enter');
  await s.row('- replace x = 5 in 1');

  // The thumb dragged to the middle of its track.
  const thumb = editor.locator('.dedit-thumb');
  const track = await editor.locator('.dedit-vbar').boundingBox();
  const t = await thumb.boundingBox();
  await page.mouse.move(t.x + t.width / 2, t.y + t.height / 2);
  await page.mouse.down();
  await page.mouse.move(t.x + t.width / 2, track.y + track.height / 2, { steps: 5 });
  await page.mouse.up();
  await until(async () => {
    const top = await thumb.evaluate((n) => n.offsetTop);
    return top > track.height / 3 && top < track.height * 2 / 3;
  }, 'the thumb in the middle', LONG);
  // A click on x in a data row near the top: its value, x = _n, is near 500,000.
  const g = await grid.boundingBox();
  await page.mouse.click(g.x + 100, g.y + 70);
  await until(async () => {
    const v = Number(await box.inputValue());
    return v > 490000 && v < 515000;
  }, 'an observation near 500,000 in the cell box', LONG);
});

// The exit question is a dialog on the page: closing the editor after a
// change made since its Preserve shows "Exit Editor"; Discard Changes puts
// the data back as they were and closes the editor.
sessionTest(test, 'the Data Editor: the exit question after a change, and Discard Changes', async (s) => {
  const { page } = s;
  await s.run('set obs 3');
  await s.run('generate x = _n');
  await s.type('edit');
  const editor = page.locator('.panel[data-cls="ZantoEd"]');
  const grid = editor.locator('canvas.dedit-grid');
  await grid.waitFor({ timeout: LONG });
  await s.row('- preserve');
  const box = editor.locator('.ctl.edit');
  await until(async () => (await box.inputValue()) === '1', 'the first cell in the cell box');
  await grid.focus();
  await until(() => page.evaluate(() => document.activeElement?.classList.contains('dedit-grid')), 'the grid focused');
  await page.keyboard.type('7');
  await until(async () => (await box.inputValue()) === '7', 'the 7 in the cell box');
  await page.keyboard.press('Enter');
  await s.row('- replace x = 7 in 1');

  await editor.locator('.caption .capbtn.close').first().click();
  const ask = page.locator('.panel.dialog')
    .filter({ has: page.locator('.caption .title', { hasText: /^Exit Editor$/ }) });
  await ask.waitFor();
  assert.equal(await ask.locator('.ctl.button').count(), 3, 'Accept, Discard and Don\'t Exit');
  await ask.locator('.ctl.button', { hasText: /^Discard Changes$/ }).click();
  await editor.waitFor({ state: 'detached' });
  await s.run('display x[1]');
  await s.row('1');
});

// Keys typed at once after a click on a cell all reach the cell, in order:
// the page holds them until the program has moved its focus to the cell box,
// and only then types them there.
sessionTest(test, 'the Data Editor: a value typed at once after a click on a cell is stored whole', async (s) => {
  const { page } = s;
  await s.run('set obs 8');
  await s.run('generate x = 0');
  await s.type('edit');
  const editor = page.locator('.panel[data-cls="ZantoEd"]');
  const grid = editor.locator('canvas.dedit-grid');
  await grid.waitFor({ timeout: LONG });
  await s.row('- preserve');
  const g = await grid.boundingBox();
  const values = ['1234561', '777', '98', '1234561', '5', '4321'];
  for (let i = 0; i < values.length; ++i) {
    await page.mouse.click(g.x + 100, g.y + 30 + i * 20);
    await page.keyboard.type(values[i]);
    await page.keyboard.press('Enter');
  }
  // (A lost key may also lose a replace: the stored values are compared
  // after a while either way.)
  await until(async () => (await s.rows()).filter((r) => r.startsWith('- replace x = ')).length >= values.length,
    'a replace for every value typed', 15000).catch(() => {});
  const stored = (await s.rows()).filter((r) => r.startsWith('- replace x = '))
    .map((r) => r.trimEnd().replace(/^- replace x = (\S+) in \d+$/, '$1'));
  assert.deepEqual(stored, values);
  // The editor closes, its changes kept, so that the program ends at once.
  await editor.locator('.caption .capbtn.close').first().click();
  const ask = page.locator('.panel.dialog')
    .filter({ has: page.locator('.caption .title', { hasText: /^Exit Editor$/ }) });
  await ask.locator('.ctl.button', { hasText: /^Accept Changes$/ }).click();
  await editor.waitFor({ state: 'detached' });
});
