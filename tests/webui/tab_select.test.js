// Tab into a field that holds text selects it, and the keys typed next
// replace it, at any speed: with no pause after the Tab, at 80 ms a key, and
// on a machine kept busy by four loops.  Two kinds of dialog select on Tab:
// the `window dialog` of a program (the field reached by Tab has its whole
// text selected) and a dialog of the window layer's own (the Do-file
// Editor's preferences).  The selection is the program's: the page shows it
// and never sends back one of its own making.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sessionTest, until, sleep, LOADS } = require('./support.js');

const SPEEDS = [0, 80];
const TRIES = 4;

// Presses Tab in the field focused and types text, delay ms between keys.
async function tabAndType(page, text, delay) {
  await page.keyboard.press('Tab');
  for (const ch of text) {
    if (delay) await sleep(delay);
    await page.keyboard.type(ch);
  }
}

// The fields of a panel from the top down.
async function fieldsDown(panel) {
  const all = await panel.locator('input.ctl.edit').all();
  const at = await Promise.all(all.map(async (l) => [(await l.boundingBox()).y, l]));
  return at.sort((a, b) => a[0] - b[0]).map((e) => e[1]);
}

for (const [name, load] of LOADS) {
  sessionTest(test, `Tab into a window dialog's field: the keys typed next replace its text (${name})`, async (s) => {
    const { page } = s;
    await s.run('global done "exit 3000"');
    const stop = load ? load() : () => {};
    try {
      for (const delay of SPEEDS) {
        for (let i = 0; i < TRIES; ++i) {
          await s.run('global one "ab"');
          await s.run('global two "xy"');
          await s.run('wdctl edit 5 5 80 12 one');
          await s.run('wdctl edit 5 20 80 12 two');
          await s.run('wdctl button "Done" 5 35 40 12 done');
          await s.type('capture wdlg "Tab" . . 120 70');
          const dlg = page.locator('.panel[data-cls="ZaDialog"]');
          await dlg.waitFor();
          await until(async () => (await fieldsDown(dlg)).length === 2, 'the two fields');
          const [a, b] = await fieldsDown(dlg);
          await until(async () => (await b.inputValue()) === 'xy', 'the lower field holding "xy"');
          await a.click();
          await until(() => s.inputAnswered(), 'the click answered');
          await tabAndType(page, '34', delay);
          await until(async () => s.inputAnswered() && (await b.inputValue()) !== 'xy', 'the keys answered');
          await dlg.locator('button.ctl.button', { hasText: 'Done' }).click();
          await dlg.waitFor({ state: 'detached' });
          await s.run('display "two=$two"');
          await s.row('two=34');
        }
      }
    } finally {
      stop();
    }
  });

  sessionTest(test, `Tab into a field of the Do-file Editor's preferences: the keys typed next replace its text (${name})`, async (s) => {
    const { page } = s;
    await s.run('doedit');
    const editor = page.locator('.panel[data-cls="ZaDoedit"]');
    await editor.locator('textarea.ctl.edit').waitFor();
    const stop = load ? load() : () => {};
    try {
      for (const delay of SPEEDS) {
        for (let i = 0; i < TRIES; ++i) {
          await editor.locator('.doedit-menubar .top', { hasText: 'Edit' }).click();
          await page.locator('.doedit-popup .item', { hasText: 'Preferences' }).click();
          const prefs = page.locator('.panel', { hasText: 'Do-file Editor Preferences' });
          const size = prefs.locator('.ctl.edit[data-id="1001"]'), spaces = prefs.locator('.ctl.edit[data-id="1002"]');
          await until(async () => (await spaces.count()) === 1 && (await spaces.inputValue()) !== '', 'the preferences');
          const before = await spaces.inputValue();
          assert.notEqual(before, '47');
          await size.click();
          await until(() => s.inputAnswered(), 'the click answered');
          await tabAndType(page, '47', delay);
          await until(() => s.inputAnswered(), 'the keys answered');
          await until(async () => (await spaces.inputValue()) === '47',
            `at ${delay} ms: "47" in place of "${before}" (${JSON.stringify(await spaces.inputValue())})`, 10000);
          await prefs.locator('button', { hasText: /^Cancel$/ }).click();
          await until(async () => (await prefs.count()) === 0, 'the preferences closed');
        }
      }
    } finally {
      stop();
    }
  });
}
