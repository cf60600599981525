// Keys that must not wait: Ctrl+Break (and the toolbar's Break) reach the
// program's break check at once at any moment of a command, a page that has
// just opened takes its first key at once, and Alt with a menu's letter
// opens that menu of the menu bar from the Command line and the Results
// pane.  The times asserted are far from what the keys take and far below
// the seconds keys wait behind a command's Enter; the measured times are
// bench/webui_keys_now.js's.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { sessionTest, until, sleep } = require('./support.js');

// Commands far longer than any test, which only a Break ends: a loop of a
// program in a file (one line typed at the prompt, as most commands are) and
// a sleep.
const LONGLOOP = ['program longloop', 'display "looping"', 'forvalues i=1/50000000 {', 'local x = `i\'*2', '}', 'end', '']
  .join('\n');
const COMMANDS = {
  loop: ['longloop'],
  sleep: ['sleep 60000'],
  // A loop typed on the Command line, its lines read as they come.
  typed: ['forvalues i=1/50000000 {', "local x = `i'*2", '}'],
};
// Break must show within this long of its key or click, also on a loaded
// machine (keys typed after a command's Enter waited up to 5 s).
const BREAK_MS = 2500;
// A key typed into a page that has just opened shows within this long (it
// waited until 5 s after the load).
const FIRST_KEY_MS = 2000;

// The Results pane's rows after the last row that is text (trailing blanks ignored).
async function rowsAfter(s, text) {
  const rows = (await s.rows()).map((r) => r.trimEnd());
  const at = rows.lastIndexOf(text);
  return at < 0 ? [] : rows.slice(at + 1);
}

// Runs a command from the Command line after a mark; returns when its last
// line's Enter has been pressed, or for the program's loop once the program
// runs (it says so first).
async function start(s, command, mark) {
  fs.writeFileSync(path.join(s.dir, 'work', 'longloop.ado'), LONGLOOP);
  await s.run(`display "${mark}"`);
  for (const line of COMMANDS[command]) await s.type(line);
  if (command === 'loop') await until(async () => (await rowsAfter(s, mark)).includes('looping'), 'the program running');
}

// Waits for the Break of the command (a row reading Break after the mark);
// returns the ms from t0.
async function breakShown(s, mark, t0, what) {
  await until(async () => (await rowsAfter(s, mark)).some((r) => /Break/.test(r)), `Break after ${what}`, 60000);
  return Date.now() - t0;
}

// Ctrl+Break as the two keys the browser reports for it: Pause with Ctrl,
// and Cancel (what Ctrl+Pause is on some systems), sent as the browser's
// own key event.
async function ctrlBreak(page, key) {
  if (key === 'Control+Pause') {
    await page.keyboard.press(key);
    return;
  }
  const cdp = await page.context().newCDPSession(page);
  const ev = { modifiers: 2, windowsVirtualKeyCode: 3, key: 'Cancel', code: 'Pause' };
  await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...ev });
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...ev });
  await cdp.detach();
}

// Which command, which key, and how long after the command's Enter (for
// the program's loop: after the program has begun) it is pressed: at once
// (the Enter may not have reached the program yet: the Break waits for the
// line to start), shortly after, and well into the command.  (A program's
// lines, and the lines of the file a program is loaded from, each start by
// clearing a Break still pending: a Break in the first moments of a line
// that runs a program may be cleared before the program looks at it, so the
// loop's Break comes once the program runs.  A Break right after the last
// line of a loop typed on the Command line waits for that line to be read:
// raised while the loop's lines were still being read it would be cleared as
// the loop's first line starts.)
const BREAKS = [
  ['sleep', 'Control+Pause', 0],
  ['loop', 'Control+Pause', 300],
  ['loop', 'Control+Cancel', 300],
  ['sleep', 'Control+Pause', 300],
  ['loop', 'Control+Pause', 3000],
  ['typed', 'Control+Pause', 0],
  ['typed', 'Control+Pause', 300],
  // Keys typed during the command wait in the program for its end; the
  // Break passes them, and they stay typed.
  ['loop', 'Control+Pause', 300, 'di'],
  ['sleep', 'Control+Pause', 300, 'di'],
];

sessionTest(test, 'Ctrl+Break stops a running command at once', async (s) => {
  const { page } = s;
  // The program loaded from its file before it runs.
  fs.writeFileSync(path.join(s.dir, 'work', 'longloop.ado'), LONGLOOP);
  await s.run('run longloop.ado');
  let n = 0;
  const failed = [];
  for (const [command, key, after, typed] of BREAKS) {
    const mark = `-- break ${++n} --`;
    await start(s, command, mark);
    if (after) await sleep(after);
    if (typed) await page.keyboard.type(typed);
    const t0 = Date.now();
    await ctrlBreak(page, key);
    const what = `${key} ${after} ms into the ${command}${typed ? ` after "${typed}"` : ''}`;
    const ms = await breakShown(s, mark, t0, what).catch((e) => e.message);
    console.log(`# ${what}: Break after ${ms} ms`);
    if (!(ms < BREAK_MS)) failed.push(`${what}: Break after ${ms} ms`);
    await until(() => s.inputAnswered(), 'the program at rest', 60000);
    if (typed) {
      const line = await page.locator('.cmdline').inputValue();
      if (line !== typed) failed.push(`${what}: the line reads "${line}"`);
      await page.locator('.cmdline').fill('');
    }
  }
  assert.deepEqual(failed, []);
  // At the prompt Ctrl+Break stops nothing: the next command runs whole.
  await s.run('display "-- at rest --"');
  await page.locator('.cmdline').click();
  await ctrlBreak(page, 'Control+Pause');
  await until(() => s.inputAnswered(), 'the program at rest');
  await sleep(300);
  await s.type('display 6*7');
  await s.row('42');
  const rest = await rowsAfter(s, '-- at rest --');
  assert.ok(rest.includes('42') && !rest.some((r) => /Break/.test(r)), JSON.stringify(rest));
});

sessionTest(test, 'the toolbar\'s Break stops a running command at once, also while keys wait', async (s) => {
  const { page } = s;
  const mark = '-- toolbar break --';
  await start(s, 'loop', mark);
  await sleep(300);
  // Keys typed after the Enter, waiting for the command; the Break passes them.
  await page.keyboard.type('di');
  const t0 = Date.now();
  await page.locator('.ctl.toolbar .tool[data-id="89"]').click({ timeout: 60000 });
  const ms = await breakShown(s, mark, t0, 'the toolbar\'s Break');
  console.log(`# the toolbar's Break: Break after ${ms} ms`);
  assert.ok(ms < BREAK_MS, `the toolbar's Break: Break after ${ms} ms`);
  // The keys typed meanwhile are kept.
  await until(async () => (await page.locator('.cmdline').inputValue()) === 'di', 'the keys typed meanwhile in the line');
});

// Text typed at once after a command's Enter, before the program has
// answered the Enter, shows in the Command line while the command runs (the
// keys wait in the program for its end, and then stay in the line): during
// a sleep, and during a program's long loop, which a Break then stops.
const TYPED_SHOWN_MS = 3000;
sessionTest(test, 'text typed at once after a command\'s Enter shows while the command runs', async (s) => {
  const { page } = s;
  fs.writeFileSync(path.join(s.dir, 'work', 'longloop.ado'), LONGLOOP);
  await s.run('run longloop.ado');
  const input = page.locator('.cmdline');
  const failed = [];
  for (const [command, ends] of [['sleep 8000', 'time'], ['longloop', 'break']]) {
    await s.run(`display "-- typed during ${command} --"`);
    await input.click();
    await page.keyboard.type(command);
    await page.keyboard.press('Enter');
    const t0 = Date.now();
    await page.keyboard.type('abc def');
    const ms = await until(async () => (await input.inputValue()) === 'abc def', `the text during ${command}`, 7000)
      .then(() => Date.now() - t0, (e) => e.message);
    console.log(`# typed at once during ${command}: shown after ${ms} ms`);
    if (!(ms < TYPED_SHOWN_MS)) failed.push(`during ${command}: shown after ${ms} ms`);
    if (ends === 'break') await ctrlBreak(page, 'Control+Pause');
    await until(() => s.inputAnswered(), 'the program at rest', 60000);
    const line = await input.inputValue();
    if (line !== 'abc def') failed.push(`after ${command}: the line reads "${line}"`);
    await input.fill('');
  }
  assert.deepEqual(failed, []);
});

// A page that has just opened gives the focus to the Command line (the
// program's focus) by itself; keys typed then, with no click before them,
// or after a click into the line.
sessionTest(test, 'a page that has just opened shows its first key at once', async (s) => {
  for (const click of [false, true, false]) {
    const page = await s.newPage();
    const input = page.locator('.cmdline');
    await until(() => input.evaluate((n) => document.activeElement === n), 'the Command line focused');
    if (click) await input.click();
    const sinceLoad = await page.evaluate(() => performance.now());
    const t0 = Date.now();
    await page.keyboard.type('d');
    await until(async () => (await input.inputValue()) === 'd', 'the letter in the line', 30000);
    const ms = Date.now() - t0;
    const what = `the first key ${click ? 'after a click, ' : ''}${Math.round(sinceLoad)} ms after the load`;
    console.log(`# ${what}: shown after ${ms} ms`);
    assert.ok(ms < FIRST_KEY_MS, `${what}: shown after ${ms} ms`);
    // The line is the program's: Enter runs what was typed.
    await page.keyboard.type('isplay 6*7');
    await page.keyboard.press('Enter');
    await s.row('42', page);
    s.page = page;
  }
});

// The menu of the bar that is open (its label), or null.
const openMenu = (page) =>
  page.evaluate(() => {
    const b = document.querySelector('#menubar .top.open');
    return b && document.querySelector('.menupopup.bar') ? b.textContent : null;
  });

sessionTest(test, 'Alt and a menu\'s letter open that menu from the Command line and the Results pane', async (s) => {
  const { page } = s;
  await s.run('display "menus"');
  const places = [
    ['the Command line', () => page.locator('.cmdline').click()],
    ['the Results pane', () => page.locator('.panel.results .pane').click()],
  ];
  for (const [where, focus] of places) {
    for (const [key, label] of [
      ['Alt+F', 'File'],
      ['Alt+e', 'Edit'],
      ['Alt+W', 'Window'],
    ]) {
      await focus();
      await page.keyboard.press(key);
      await until(async () => (await openMenu(page)) === label, `${key} in ${where}: the ${label} menu open`, 10000);
      await page.keyboard.press('Escape');
      await until(async () => (await openMenu(page)) === null, `${key} in ${where}: the menu closed by Escape`, 10000);
    }
  }
  // Nothing was typed into the line.
  assert.equal(await page.locator('.cmdline').inputValue(), '');
});
