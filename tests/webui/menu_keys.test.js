// The menus a person works by keyboard and mouse: Escape closes the bar's
// menu wherever the pointer rests (an empty popup is never drawn), keys
// typed after a menu choice that closes a dialog reach the Command line,
// while the bar's menu is open no other window gets a key at any speed, an
// open menu answers the arrows, Enter and Escape, and a press outside a
// right-click menu loses none of the line typed next.  Each case is typed
// with no pause and at 80 ms a key, on an idle machine and on one kept busy
// by four loops.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { sharedSession, until, sleep } = require('./support.js');

const it = sharedSession(test, before, after);
const SPEEDS = [0, 80];
const LONG = 60000;

function busyLoops() {
  const kids = [];
  for (let i = 0; i < 4; ++i) kids.push(spawn(process.execPath, ['-e', 'for (;;);'], { stdio: 'ignore' }));
  return () => kids.forEach((k) => k.kill('SIGKILL'));
}

// Runs fn(delay) at each speed, the machine loaded meanwhile when load.
async function atSpeeds(load, fn) {
  for (const delay of SPEEDS) {
    const stop = load ? busyLoops() : () => {};
    try {
      await fn(delay);
    } catch (e) {
      e.message = `typed at ${delay} ms a key${load ? ' on a loaded machine' : ''}: ${e.message}`;
      throw e;
    } finally {
      stop();
    }
  }
}

// Presses keys in order with delay ms between them: a name in braces is a
// key pressed, other text is typed a character at a time.
async function keys(page, list, delay) {
  for (const k of list) {
    const pressed = /^\{(.+)\}$/.exec(k);
    for (const part of pressed ? [pressed[1]] : [...k]) {
      if (pressed) await page.keyboard.press(part);
      else await page.keyboard.type(part);
      if (delay) await sleep(delay);
    }
  }
}

// The bar's popups the page shows, outermost first: each one's number of
// items and the label of the item the keys highlight (null: none).
const shownMenus = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('.menupopup.bar')].map((p) => ({
      items: p.querySelectorAll(':scope > .item').length,
      hl: p.querySelector(':scope > .item.hl .label')?.textContent ?? null,
    })),
  );

// Waits until the program has answered all the page's input and the page
// shows the bar's menus as want: one entry per open popup, the label of its
// highlighted item (null: any).
async function menusAre(s, want, what) {
  let last;
  const fits = () =>
    last.length === want.length && want.every((w, i) => w === null || w === last[i].hl);
  try {
    await until(async () => {
      last = await shownMenus(s.page);
      return s.inputAnswered() && fits();
    }, `${what}: menus ${JSON.stringify(want)}`, LONG);
  } catch (e) {
    e.message += ` (shown: ${JSON.stringify(last)})`;
    throw e;
  }
}

// Counts popups drawn without items, from the start.
async function watchEmptyPopups(page) {
  await page.evaluate(() => {
    window.emptyPopups = 0;
    new MutationObserver(() => {
      for (const p of document.querySelectorAll('.menupopup'))
        if (!p.querySelector(':scope > .item')) window.emptyPopups += 1;
    }).observe(document.body, { childList: true, subtree: true });
  });
}
const emptyPopups = (page) => page.evaluate(() => window.emptyPopups);

// Where the File menu's "Import" row lies (a submenu row): the pointer is
// left resting there while the keys open the menu over it.
let importRow = null;
async function pointerOverSubmenuRow(s) {
  const { page } = s;
  if (!importRow) {
    const file = page.locator('#menubar .top', { hasText: 'File' });
    await file.click();
    const row = page.locator('.menupopup.bar > .item', { hasText: 'Import' });
    const box = await row.boundingBox();
    importRow = { x: box.x + 12, y: box.y + box.height / 2 };
    await file.click();
    await menusAre(s, [], 'the File menu closed again');
  }
  await page.mouse.move(importRow.x, importRow.y);
}

const cmdline = (s) => s.page.locator('.cmdline');

// Runs a line and waits for its result row.
let serial = 0;
async function lineRuns(s, delay) {
  const n = 4000 + ++serial;
  await keys(s.page, [`display ${n}`, '{Enter}'], delay);
  await s.row(String(n));
  await s.row(`. display ${n}`);
}

// ---- A dialog with two fields ------------------------------------------------------------
const DIALOG = [
  'VERSION 8.2', 'POSITION 40 30 300 100', 'OK ok1', 'CANCEL can1',
  'DIALOG main, label("Keys")', 'BEGIN',
  'EDIT e1 10 10 150 .',
  'EDIT e2 10 40 150 ., default("xy")',
  'END',
  'PROGRAM command', 'BEGIN', 'put "display " main.e1', 'END', ''].join('\n');
let dialogs = 0;
function dialogFile(s) {
  const name = `menukeys${++dialogs}`;
  fs.writeFileSync(path.join(s.dir, 'work', `${name}.dlg`), DIALOG);
  return name;
}
const dialog = (s) => s.page.locator('.panel.dlgfile');
// The dialog's fields' texts, from the top down.
const fieldValues = (s) =>
  dialog(s).locator('.ctl.edit').evaluateAll((ns) => ns.map((n) => [n.getBoundingClientRect().top, n.value])
    .sort((a, b) => a[0] - b[0]).map((e) => e[1]));
async function closeDialog(s) {
  if (!(await dialog(s).count())) return;
  await dialog(s).locator('.ctl.button', { hasText: /^Cancel$/ }).click();
  await dialog(s).waitFor({ state: 'detached', timeout: LONG });
}
async function showDialog(s) {
  await s.run(`_dialog show ${dialogFile(s)}`);
  await until(async () => JSON.stringify(await fieldValues(s)) === '["","xy"]', 'the dialog\'s two fields', LONG);
}
async function clickUpperField(s) {
  const fields = await dialog(s).locator('.ctl.edit').all();
  const boxes = await Promise.all(fields.map(async (l) => [await l.boundingBox(), l]));
  boxes.sort((x, y) => x[0].y - y[0].y);
  await boxes[0][1].click();
  await until(() => boxes[0][1].evaluate((n) => document.activeElement === n), 'the upper field focused');
}

// ---- The Data Editor ------------------------------------------------------------------------
const editor = (s) => s.page.locator('.panel[data-cls="ZantoEd"]');
async function openEditor(s) {
  await s.run('drop _all');
  await s.run('set obs 2');
  await s.run('generate x = 0');
  await s.type('edit');
  const grid = editor(s).locator('canvas.dedit-grid');
  await grid.waitFor({ timeout: LONG });
  const g = await grid.boundingBox();
  await s.page.mouse.click(g.x + 100, g.y + 30);
  await until(() => s.inputAnswered(), 'the click in the grid answered', LONG);
}
async function closeEditor(s) {
  await editor(s).locator('.caption .capbtn.close').first().click();
  const ask = s.page.locator('.panel.dialog')
    .filter({ has: s.page.locator('.caption .title', { hasText: /^Exit Editor$/ }) });
  await Promise.race([ask.waitFor({ timeout: LONG }), editor(s).waitFor({ state: 'detached', timeout: LONG })]);
  if (await ask.count()) await ask.locator('.ctl.button', { hasText: /^Accept Changes$/ }).click();
  await editor(s).waitFor({ state: 'detached', timeout: LONG });
}

// ---- 1. Escape closes the bar's menu wherever the pointer rests ---------------------------------
// The menu opened with Alt+F over the pointer, which rests on the Import
// row (a submenu with no items): no empty popup is drawn, and the first
// Escape closes the menu, from the Command line and from the Data Editor.
async function escapeCloses(s, load) {
  await watchEmptyPopups(s.page);
  for (const place of ['Command line', 'Data Editor']) {
    if (place === 'Data Editor') await openEditor(s);
    else await cmdline(s).click();
    await atSpeeds(load, async (delay) => {
      await pointerOverSubmenuRow(s);
      await keys(s.page, ['{Alt+f}'], delay);
      await menusAre(s, [null], `${place}: the File menu open`);
      await keys(s.page, ['{Escape}'], delay);
      await menusAre(s, [], `${place}: the menu closed by one Escape`);
      assert.equal(await emptyPopups(s.page), 0, `${place}: an empty popup was drawn`);
    });
    if (place === 'Data Editor') await closeEditor(s);
  }
  // The keys reach the Command line again.
  await cmdline(s).click();
  await lineRuns(s, 0);
}
it('Escape closes the bar\'s menu opened over a submenu row, and no empty popup is drawn', (s) => escapeCloses(s, false));
it('Escape closes the bar\'s menu opened over a submenu row on a loaded machine', (s) => escapeCloses(s, true));

// ---- 2. Keys typed after a menu choice that closes a dialog -------------------------------------
// A dialog's field has the focus; Alt+F then x chooses Exit, which closes
// the topmost dialog; the line typed next runs from the Command line.
async function keysAfterExit(s, load) {
  await closeDialog(s);
  await atSpeeds(load, async (delay) => {
    await showDialog(s);
    await clickUpperField(s);
    await pointerOverSubmenuRow(s);
    const n = 9000 + ++serial;
    await keys(s.page, ['{Alt+f}', 'x', `display ${n}`, '{Enter}'], delay);
    await dialog(s).waitFor({ state: 'detached', timeout: LONG });
    await s.row(String(n));
    await s.row(`. display ${n}`);
    await until(async () => s.inputAnswered() && (await cmdline(s).inputValue()) === '', 'the Command line empty');
    await until(() => cmdline(s).evaluate((n) => document.activeElement === n), 'the Command line focused');
  });
}
it('keys typed after a menu choice that closes a dialog reach the Command line', (s) => keysAfterExit(s, false));
it('keys typed after a menu choice that closes a dialog reach the Command line on a loaded machine', (s) =>
  keysAfterExit(s, true));

// ---- 3. While the bar's menu is open no other window gets a key ----------------------------------
// `_dialog show` then Alt+F and two letters no item underlines, typed with
// no pause after the Enter, and the same keys once the dialog has the focus:
// the File menu is open and the dialog's fields are as they were, then
// Escape closes the menu and still nothing reached them.
async function menuKeepsKeys(s, load) {
  await closeDialog(s);
  await atSpeeds(load, async (delay) => {
    for (const wait of [false, true]) {
      const what = wait ? 'after the dialog took the focus' : 'right after the Enter';
      await cmdline(s).click();
      await pointerOverSubmenuRow(s);
      const name = dialogFile(s);
      if (wait) {
        await keys(s.page, [`_dialog show ${name}`, '{Enter}'], delay);
        await until(async () => JSON.stringify(await fieldValues(s)) === '["","xy"]', 'the dialog', LONG);
        await until(() => s.inputAnswered(), 'the dialog shown', LONG);
        await keys(s.page, ['{Alt+f}', 'qk'], delay);
      } else {
        await keys(s.page, [`_dialog show ${name}`, '{Enter}', '{Alt+f}', 'qk'], delay);
      }
      await menusAre(s, [null], `${what}: the File menu open`);
      assert.deepEqual(await fieldValues(s), ['', 'xy'], `${what}: the fields as they were`);
      await keys(s.page, ['{Escape}'], delay);
      await menusAre(s, [], `${what}: the menu closed`);
      assert.deepEqual(await fieldValues(s), ['', 'xy'], `${what}: the fields as they were after Escape`);
      assert.equal(await cmdline(s).inputValue(), '', `${what}: nothing on the Command line`);
      await closeDialog(s);
    }
  });
}
it('while the bar\'s menu is open no other window gets a key', (s) => menuKeepsKeys(s, false));
it('while the bar\'s menu is open no other window gets a key on a loaded machine', (s) => menuKeepsKeys(s, true));

// ---- 4. An open menu answers the arrows, Enter and Escape -----------------------------------
// Each step: the keys, then the highlighted item of each open popup.
const STEPS = [
  [['{Alt+f}'], ['Open...']],
  [['{ArrowDown}', '{ArrowDown}'], ['Save']],
  [['{ArrowUp}'], ['View...']],
  // Right on a plain item: the next menu of the bar; Left: back.
  [['{ArrowRight}'], ['Copy']],
  [['{ArrowLeft}'], ['Open...']],
  // Down past the separator to the Log submenu, Right into it, Left out.
  [['{ArrowDown}', '{ArrowDown}', '{ArrowDown}', '{ArrowDown}', '{ArrowDown}', '{ArrowDown}'], ['Log']],
  [['{ArrowRight}'], ['Log', 'Begin...']],
  [['{ArrowLeft}'], ['Log']],
  // Enter on a submenu opens it.
  [['{Enter}'], ['Log', 'Begin...']],
  [['{Escape}'], []],
  // Up from the first item wraps to the last; Enter chooses it.
  [['{Alt+w}', '{ArrowUp}'], ['Do-file Editor']],
];
async function arrowsWork(s, load) {
  await cmdline(s).click();
  await s.page.mouse.move(900, 700);
  await atSpeeds(load, async (delay) => {
    for (const [list, want] of STEPS) await keys(s.page, list, delay), await menusAre(s, want, list.join(''));
    await keys(s.page, ['{Enter}'], delay);
    await menusAre(s, [], 'the menu closed by the choice');
    const doedit = s.page.locator('.panel[data-cls="ZaDoedit"]');
    await doedit.waitFor({ timeout: LONG });
    await doedit.locator('.caption .capbtn.close').first().click();
    await doedit.waitFor({ state: 'detached', timeout: LONG });
    await cmdline(s).click();
  });
  await lineRuns(s, 0);
}
it('an open menu answers Down, Up, Left, Right, Enter and Escape', (s) => arrowsWork(s, false));
it('an open menu answers Down, Up, Left, Right, Enter and Escape on a loaded machine', (s) => arrowsWork(s, true));

// ---- 5. A press outside a right-click menu ----------------------------------------------
// Right-click in the Review window or the Results pane, a press outside the
// menu (on the menu bar's empty end), then a line typed: it runs.
async function pressOutside(s, load) {
  await closeDialog(s);
  await s.run('display "review"');
  const places = {
    Review: () => s.page.locator('.panel[data-cls="ZaReview"] .ctl.list').first(),
    Results: () => s.page.locator('.panel.results .pane').first(),
  };
  await atSpeeds(load, async (delay) => {
    for (const [name, at] of Object.entries(places)) {
      const box = await at().boundingBox();
      await s.page.mouse.click(box.x + Math.min(60, box.width / 2), box.y + 20, { button: 'right' });
      await until(async () => (await s.page.locator('.menupopup.track').count()) > 0, `${name}: its menu`, LONG);
      const width = await s.page.evaluate(() => window.innerWidth);
      await s.page.mouse.click(width - 20, 10);
      await until(async () => (await s.page.locator('.menupopup.track').count()) === 0, `${name}: its menu closed`);
      try {
        await lineRuns(s, delay);
      } catch (e) {
        e.message = `${name}: ${e.message}`;
        throw e;
      }
    }
  });
}
it('a press outside a right-click menu loses none of the line typed next', (s) => pressOutside(s, false));
it('a press outside a right-click menu loses none of the line typed next on a loaded machine', (s) =>
  pressOutside(s, true));
