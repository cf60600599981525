// Keys keep their order at any speed: a table of key sequences (a shortcut,
// a paste, Tab, Enter then a new line, `edit` then a value, a command
// that works a while before it opens the Data Editor, the shell escape then
// a line, and a window minimised between two values) typed into each
// kind of place keys go (a dialog's field, a Data Editor cell, the Command
// line, the Do-file Editor) with no delay between keys, each compared with
// what the same keys give when typed at 80 ms a key, as a person types.
// Whatever the keys do in a place, they must do the same at both speeds,
// also when typed while a 3-second command runs, and on a machine kept busy
// by four loops.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { sharedSession, until, sleep, watchInput } = require('./support.js');

const it = sharedSession(test, before, after);
const SLOW = 80;
const LONG = 60000;

// What the clipboard holds when a sequence pastes.
const CLIP = '55';

// The sequences: text is typed a character at a time, names in braces are
// keys pressed, MINIMISE clicks the minimise button of the window the keys
// go to.  a and b are two short values of the place (a line of the Command
// line, digits elsewhere).
const MINIMISE = { act: 'minimise' };
const SEQUENCES = {
  shortcut: (a, b) => [a, '{Control+A}', b],
  paste: (a, b) => [a, '{Control+V}', b],
  tab: (a, b) => [a, '{Tab}', '{Control+A}', b],
  enter: (a, b) => [a, '{Enter}', b, '{Enter}'],
  edit: () => ['edit', '{Enter}', '5', '{Enter}'],
  // The value typed while the command still works (a loop first, the
  // messages pumped meanwhile) goes into the editor it opens: keys typed
  // during a command wait in the program until it ends, however long.
  slowedit: () => ['slowedit', '{Enter}', '5', '{Enter}'],
  // The shell escape hides the Command line while its program runs; shown
  // again, the line takes the keys typed meanwhile and after.
  shell: (a, b) => ['shell echo hi', '{Enter}', b, '{Enter}'],
  // Keys typed after the window was minimised go to the next window that
  // can be seen, never into the minimised one.
  minimise: (a, b) => [a, MINIMISE, b, '{Enter}'],
  // A line entered, then a window opened by the toolbar's button or by the
  // Window menu: the line runs first, the editor opens empty.
  toolbar: () => ['display 7*6', '{Enter}', '{tool:85}'],
  menu: () => ['display 7*6', '{Enter}', '{menu:Window>Do-file Editor}'],
  // Alt and a letter open the menu it underlines wherever the focus is; a
  // letter no item underlines does nothing, Escape closes the menu.
  altmenu: (a, b) => [a, '{Alt+e}', 'q', '{Escape}', b],
  // A letter picks the item it underlines: Window > Command.
  altpick: (a, b) => [a, '{Alt+w}', 'c', b],
  // Space goes where the focus is when it is taken: after Shift+Tab, the field.
  space: (a, b) => ['{Shift+Tab}', ' ', b],
};
const SLOWEDIT = ['program slowedit', 'forvalues i = 1/30000 {', '}', 'edit', 'end', ''].join('\n');

const DIALOG = [
  'VERSION 8.2', 'POSITION 40 30 300 100', 'OK ok1', 'CANCEL can1',
  'DIALOG main, label("Keys")', 'BEGIN',
  'EDIT e1 10 10 150 .',
  'EDIT e2 10 40 150 ., default("xy")',
  'END',
  'PROGRAM command', 'BEGIN', 'put "display " main.e1', 'END', ''].join('\n');

// The same with a check box under the fields.
const CHECKDIALOG = DIALOG.replace('POSITION 40 30 300 100', 'POSITION 40 30 300 130')
  .replace('END\nPROGRAM', 'CHECKBOX c1 10 70 150 ., label("Check")\nEND\nPROGRAM');

// Each run begins with a mark of its own in the Results pane; what the run
// prints is read below it.
let marks = 0;
async function mark(s) {
  const text = `-- run ${++marks} --`;
  await until(async () => {
    await s.type(`display "${text}"`);
    return until(async () => (await s.rows()).some((r) => r.trimEnd() === text), 'the mark', 5000).catch(() => false);
  }, 'the mark');
}

// The rows of the Results pane after the run's mark, trailing blanks and
// empty rows left out.
async function rowsAfterMark(s) {
  const rows = (await s.rows()).map((r) => r.trimEnd());
  const at = rows.lastIndexOf(`-- run ${marks} --`);
  assert.ok(at >= 0, 'the mark row in view');
  // (The dialog's name differs from run to run.)
  // (Nor the command a run during a command starts first.)
  return rows.slice(at + 1).filter((r) => r !== '' && r !== BUSY_ECHO && !/^\. _dialog show keys\d+$/.test(r));
}

// The Command line's text (none while the line is not shown).
const cmdlineText = (s) => s.page.evaluate(() => document.querySelector('input.cmdline')?.value ?? null);

// Each place: how it is made ready (ending with the focus where the keys
// go), the two values a sequence types there, and what it reads back.
const PLACES = {
  'Command line': {
    values: ['display 1', 'display 9'],
    async ready(s) {
      // (A Do-file Editor left open by another place's run goes first.)
      if (await s.page.locator('.panel[data-cls="ZaDoedit"]').count()) await closeDoEditor(s);
      fs.writeFileSync(path.join(s.dir, 'work', 'slowedit.ado'), SLOWEDIT);
      await s.run('drop _all');
      await s.run('set obs 2');
      await s.run('generate x = 0');
      await mark(s);
      await this.refocus(s);
    },
    refocus: (s) => s.page.locator('.cmdline').click(),
    async read(s) {
      const out = { rows: await rowsAfterMark(s), line: await cmdlineText(s) };
      // The Do-file Editor a button or a menu opened: its text, then closed.
      const doedit = s.page.locator('.panel[data-cls="ZaDoedit"]');
      if (await doedit.count()) {
        out.doedit = await doedit.locator('textarea.ctl.edit').inputValue();
        await closeDoEditor(s);
      }
      // The editor that `edit` opened: the cell box, then closed keeping the changes.
      const editor = s.page.locator('.panel[data-cls="ZantoEd"]');
      if (await editor.count()) {
        out.cell = await editor.locator('.ctl.edit').inputValue();
        await closeDataEditor(s);
      }
      return out;
    },
  },
  'Do-file Editor': {
    values: ['12', '34'],
    async ready(s) {
      const editor = s.page.locator('.panel[data-cls="ZaDoedit"]');
      // (Minimised by the run before: restored.)
      if ((await editor.count()) && (await editor.getAttribute('class')).split(' ').includes('min')) {
        await editor.locator('.capbtn.restore').click();
        await until(async () => !(await editor.getAttribute('class')).split(' ').includes('min'), 'the editor restored');
      }
      if (!(await editor.count())) {
        await s.page.locator('.cmdline').click();
        await s.page.keyboard.press('Control+8');
      }
      const text = editor.locator('textarea.ctl.edit');
      await text.waitFor();
      // An empty text: select all and delete, through the program.
      await text.click();
      await s.page.keyboard.press('Control+A');
      await s.page.keyboard.press('Delete');
      await until(async () => (await text.inputValue()) === '' &&
        (await editor.locator('.ctl.status').textContent()).includes('Line number: 1'), 'an empty text');
    },
    refocus: (s) => s.page.locator('.panel[data-cls="ZaDoedit"] textarea.ctl.edit').click(),
    async read(s) {
      const editor = s.page.locator('.panel[data-cls="ZaDoedit"]');
      return { text: await editor.locator('textarea.ctl.edit').inputValue(), line: await cmdlineText(s) };
    },
  },
  'dialog field': {
    values: ['12', '34'],
    async ready(s) {
      await closeDialog(s);
      // A dialog of a name of its own each run: a dialog keeps its values.
      await mark(s);
      fs.writeFileSync(path.join(s.dir, 'work', `keys${marks}.dlg`), DIALOG);
      await s.run(`_dialog show keys${marks}`);
      const dlg = s.page.locator('.panel.dlgfile');
      await until(async () => JSON.stringify(await fieldValues(dlg)) === '["","xy"]', 'the dialog\'s two fields');
      await this.refocus(s);
    },
    // The upper field, clicked.
    async refocus(s) {
      const first = s.page.locator('.panel.dlgfile .ctl.edit');
      const boxes = await Promise.all((await first.all()).map(async (l) => [await l.boundingBox(), l]));
      boxes.sort((x, y) => x[0].y - y[0].y);
      await boxes[0][1].click();
      await until(() => boxes[0][1].evaluate((n) => document.activeElement === n), 'the upper field focused');
    },
    async read(s) {
      const dlg = s.page.locator('.panel.dlgfile');
      const fields = (await dlg.count()) ? await fieldValues(dlg) : null;
      return { fields, rows: await rowsAfterMark(s), line: await cmdlineText(s) };
    },
  },
  'dialog check box': {
    values: ['12', '34'],
    async ready(s) {
      await closeDialog(s);
      await mark(s);
      fs.writeFileSync(path.join(s.dir, 'work', `keys${marks}.dlg`), CHECKDIALOG);
      await s.run(`_dialog show keys${marks}`);
      const dlg = s.page.locator('.panel.dlgfile');
      await until(async () => JSON.stringify(await fieldValues(dlg)) === '["","xy"]', 'the dialog\'s two fields');
      await this.refocus(s);
    },
    // The check box, clicked twice: the focus there, the box as it was.
    async refocus(s) {
      const box = s.page.locator('.panel.dlgfile .ctl.check');
      const checked = await box.locator('input').evaluate((n) => n.checked);
      await box.click();
      await until(async () => (await box.locator('input').evaluate((n) => n.checked)) !== checked, 'the box checked');
      await box.click();
      await until(async () => (await box.locator('input').evaluate((n) => n.checked)) === checked &&
        box.evaluate((n) => n.contains(document.activeElement)), 'the check box focused');
    },
    async read(s) {
      const dlg = s.page.locator('.panel.dlgfile');
      const fields = (await dlg.count()) ? await fieldValues(dlg) : null;
      const check = (await dlg.count()) ? await dlg.locator('.ctl.check input').evaluate((n) => n.checked) : null;
      return { fields, check, rows: await rowsAfterMark(s), line: await cmdlineText(s) };
    },
  },
  'Data Editor cell': {
    values: ['12', '34'],
    async ready(s) {
      await s.run('drop _all');
      await s.run('set obs 3');
      await s.run('generate x = 0');
      await s.run('generate y = 0');
      await mark(s);
      await s.type('edit');
      const editor = s.page.locator('.panel[data-cls="ZantoEd"]');
      const grid = editor.locator('canvas.dedit-grid');
      await grid.waitFor({ timeout: LONG });
      await s.row('- preserve');
      const box = editor.locator('.ctl.edit');
      await until(async () => (await box.inputValue()) === '0', 'the first cell in the cell box');
      // A click on x in the first row.
      const g = await grid.boundingBox();
      await s.page.mouse.click(g.x + 100, g.y + 30);
    },
    async read(s) {
      const editor = s.page.locator('.panel[data-cls="ZantoEd"]');
      const cell = await editor.locator('.ctl.edit').inputValue();
      const rows = await rowsAfterMark(s);
      await closeDataEditor(s);
      return { rows, cell };
    },
  },
};

async function closeDoEditor(s) {
  const editor = s.page.locator('.panel[data-cls="ZaDoedit"]');
  await editor.locator('.caption .capbtn.close').first().click();
  const dontSave = s.page.locator('.panel.dialog .ctl.button', { hasText: /^Don.t Save$/ });
  await until(async () => (await editor.count()) === 0 || (await dontSave.count()) > 0, 'the editor closing');
  if (await dontSave.count()) await dontSave.first().click();
  await editor.waitFor({ state: 'detached' });
}

async function closeDataEditor(s) {
  const editor = s.page.locator('.panel[data-cls="ZantoEd"]');
  await editor.locator('.caption .capbtn.close').first().click();
  const ask = s.page.locator('.panel.dialog')
    .filter({ has: s.page.locator('.caption .title', { hasText: /^Exit Editor$/ }) });
  await Promise.race([ask.waitFor(), editor.waitFor({ state: 'detached' })]);
  if (await ask.count()) await ask.locator('.ctl.button', { hasText: /^Accept Changes$/ }).click();
  await editor.waitFor({ state: 'detached' });
  await mark(s);
}

// A dialog's fields' texts, from the top down.
function fieldValues(dlg) {
  return dlg.locator('.ctl.edit').evaluateAll((ns) => ns.map((n) => [n.getBoundingClientRect().top, n.value])
    .sort((a, b) => a[0] - b[0]).map((e) => e[1]));
}

async function closeDialog(s) {
  const dlg = s.page.locator('.panel.dlgfile');
  if (!(await dlg.count())) return;
  await dlg.locator('.ctl.button', { hasText: /^Cancel$/ }).click();
  await dlg.waitFor({ state: 'detached' });
}

// The window of the page's focus minimised by its caption's button.
async function minimiseFocused(page) {
  const cls = await page.evaluate(() => document.activeElement?.closest('.panel[data-cls]')?.dataset.cls);
  assert.ok(cls, 'a window with the focus');
  await page.locator(`.panel[data-cls="${cls}"] .capbtn.min`).click();
}

// Types a sequence with delay ms between keys (0: none at all).  {tool:id}
// clicks the main toolbar's button, {menu:Top>Item} chooses a menu's item
// with the mouse.
async function typeSequence(page, keys, delay) {
  for (const k of keys) {
    if (k === MINIMISE) {
      await minimiseFocused(page);
      if (delay) await sleep(delay);
      continue;
    }
    const pressed = /^\{(.+)\}$/.exec(k);
    const tool = /^\{tool:(\d+)\}$/.exec(k);
    const menu = /^\{menu:(.+)>(.+)\}$/.exec(k);
    if (tool) {
      await page.locator(`.ctl.toolbar .tool[data-id="${tool[1]}"]`).first().click();
      if (delay) await sleep(delay);
    } else if (menu) {
      await page.locator('#menubar .top', { hasText: menu[1] }).click();
      await page.locator('.menupopup.bar .item', { hasText: menu[2] }).click();
      if (delay) await sleep(delay);
    } else if (pressed) {
      await page.keyboard.press(pressed[1]);
      if (delay) await sleep(delay);
    } else {
      for (const ch of k) {
        await page.keyboard.type(ch);
        if (delay) await sleep(delay);
      }
    }
  }
}

// Waits until the keys are all handled: the program has answered all the
// page's input and ended the work it set going, and the page has stayed the
// same for a while (a loaded machine may keep the program from answering
// for longer).
async function settled(s) {
  let last = '', same = 0;
  await until(async () => {
    await sleep(200);
    const now = JSON.stringify(await s.page.evaluate(() => ({
      fields: [...document.querySelectorAll('input, textarea')].map((n) => n.value),
      rows: [...document.querySelectorAll('.panel.results .pane .row')].map((d) => d.textContent),
    })));
    same = now === last && s.inputAnswered() ? same + 1 : 0;
    last = now;
    return same >= 3;
  }, 'the page at rest', LONG);
}

// A run: the place's reading, and the longest work the keys set going (ms).
// busy: the keys are typed while a 3-second command started from the Command
// line runs, into the place clicked again.
const BUSY_ECHO = '. sleep 3000';
async function run(s, place, keys, delay, busy = false) {
  await place.ready(s);
  if (busy) {
    await s.page.locator('.cmdline').click();
    await s.page.keyboard.type(BUSY_ECHO.slice(2));
    await s.page.keyboard.press('Enter');
    await s.row(BUSY_ECHO);
    await place.refocus(s);
  }
  s.takeLongestWork();
  await typeSequence(s.page, keys, delay);
  await settled(s);
  const work = s.takeLongestWork();
  return { reading: await place.read(s), work };
}

// What some cases must give at both speeds, whatever the other speed gives.
const EXPECT = {
  'paste Command line': (r) => r.line === 'display 155display 9',
  'enter Command line': (r) => r.line === '' && r.rows.includes('. display 9') && r.rows.includes('9'),
  // The value typed after the command goes into the Data Editor's cell.
  'edit Command line': (r) => r.rows.includes('- replace x = 5 in 1'),
  'slowedit Command line': (r) => r.rows.includes('- replace x = 5 in 1'),
  'paste Do-file Editor': (r) => r.text === '125534',
  'enter Do-file Editor': (r) => r.text === '12\n34\n',
  'paste dialog field': (r) => r.fields[0] === '125534',
  'tab dialog field': (r) => r.fields.join() === '12,34',
  'toolbar Command line': (r) => r.rows.includes('. display 7*6') && r.rows.includes('42') && r.doedit === '',
  'menu Command line': (r) => r.rows.includes('. display 7*6') && r.rows.includes('42') && r.doedit === '',
  'altmenu Command line': (r) => r.line === 'display 1display 9',
  'altmenu dialog field': (r) => String(r.fields) === '1234,xy',
  'altmenu Data Editor cell': (r) => r.cell === '1234',
  'altpick dialog field': (r) => String(r.fields) === '12,xy' && r.line === '34',
  'space dialog check box': (r) => /^, 34|^,xy 34|^, ?34xy/.test(String(r.fields)) && r.check === false,
  'paste Data Editor cell': (r) => r.cell === '125534',
  'shell Command line': (r) => r.line === '' && r.rows.includes('. display 9') && r.rows.includes('9'),
  // Nothing typed after the minimise reached the minimised window.
  'minimise Do-file Editor': (r) => r.text === '12',
  'minimise Data Editor cell': (r) => !r.cell.includes('34') && !r.rows.some((x) => /replace .*34/.test(x)),
  'enter Data Editor cell': (r) => r.rows.includes('- replace x = 12 in 1') && r.rows.includes('- replace x = 34 in 2'),
};

// The table: which sequence goes into which place.  `edit` then a value
// starts on the Command line (its value goes into the Data Editor's cell).
const TABLE = [
  ['Command line', ['shortcut', 'paste', 'tab', 'enter', 'edit', 'slowedit', 'shell']],
  ['dialog field', ['shortcut', 'paste', 'tab', 'enter']],
  ['Data Editor cell', ['shortcut', 'paste', 'tab', 'enter', 'minimise']],
  ['Do-file Editor', ['shortcut', 'paste', 'tab', 'enter', 'minimise']],
];

// Each case of table typed with no delay (during a command when busy), its
// reading compared with the same keys typed at 80 ms a key on an idle
// program; returns the cases that differ.  load(): starts what loads the
// machine for the fast run and returns what stops it.
async function compare(s, table, { busy = false, load = null } = {}) {
  await s.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: s.origin });
  await s.page.evaluate((t) => navigator.clipboard.writeText(t), CLIP);
  const failed = [];
  for (const [name, seqs] of table) {
    const place = PLACES[name];
    for (const seq of seqs) {
      const keys = SEQUENCES[seq](...place.values);
      let slow, fast;
      try {
        slow = (await run(s, place, keys, SLOW)).reading;
        const stop = load ? load() : () => {};
        try {
          fast = (await run(s, place, keys, 0, busy)).reading;
        } finally {
          stop();
        }
      } catch (e) {
        failed.push(`${seq} in the ${name}: ${e.message.split('\n')[0]}`);
        continue;
      }
      const want = EXPECT[`${seq} ${name}`] || (() => true);
      if (JSON.stringify(fast) !== JSON.stringify(slow) || !want(fast) || !want(slow))
        failed.push(`${seq} in the ${name}: ${JSON.stringify(fast)} where at ${SLOW} ms ${JSON.stringify(slow)}`);
    }
  }
  return failed;
}
const cases = (table) => table.reduce((n, [, seqs]) => n + seqs.length, 0);

it('keys sent with no delay give what the same keys give at 80 ms a key', async (s) => {
  const failed = await compare(s, TABLE);
  assert.deepEqual(failed, [], `${failed.length} of ${cases(TABLE)} cases differ`);
});

// Typed while a command runs, the keys wait in the program and then do what
// they do on an idle one: a line typed on the Command line runs after the
// command, a value typed after `edit` goes into the editor it opens.
const DURING = [
  ['Command line', ['shortcut', 'paste', 'tab', 'enter', 'edit', 'shell']],
  ['dialog field', ['shortcut', 'paste', 'tab', 'enter']],
  ['Do-file Editor', ['shortcut', 'paste', 'tab', 'enter', 'minimise']],
];
it('keys typed during a command give what they give typed slowly on an idle program', async (s) => {
  const failed = await compare(s, DURING, { busy: true });
  assert.deepEqual(failed, [], `${failed.length} of ${cases(DURING)} cases differ`);
});

// The same under a load of four busy loops, for the sequences that move the
// focus.
const LOADED = [
  ['Command line', ['enter', 'edit', 'slowedit', 'shell']],
  ['dialog field', ['tab', 'enter']],
  ['Data Editor cell', ['tab', 'enter', 'minimise']],
  ['Do-file Editor', ['enter', 'minimise']],
];
function busyLoops() {
  const kids = [];
  for (let i = 0; i < 4; ++i) kids.push(spawn(process.execPath, ['-e', 'for (;;);'], { stdio: 'ignore' }));
  return () => kids.forEach((k) => k.kill('SIGKILL'));
}
it('keys sent with no delay on a loaded machine give what they give typed slowly', async (s) => {
  const failed = await compare(s, LOADED, { load: busyLoops });
  assert.deepEqual(failed, [], `${failed.length} of ${cases(LOADED)} cases differ`);
});

// Toolbar buttons and menu choices go in behind the keys typed before them,
// and what Alt with a letter and Space do is the program's to decide, where
// its focus is when it takes them: idle, during a command, on a loaded machine.
const CHOICES = [
  ['Command line', ['toolbar', 'menu', 'altmenu']],
  ['dialog field', ['altmenu', 'altpick']],
  ['dialog check box', ['space']],
  ['Data Editor cell', ['altmenu']],
];
it('toolbar and menu choices, Alt with a letter and Space keep their order', async (s) => {
  const failed = await compare(s, CHOICES);
  assert.deepEqual(failed, [], `${failed.length} of ${cases(CHOICES)} cases differ`);
});
// (The Data Editor, open, keeps the Command line from starting a command.)
const CHOICES_DURING = CHOICES.filter(([place]) => place !== 'Data Editor cell');
it('toolbar and menu choices, Alt with a letter and Space made during a command keep their order', async (s) => {
  const failed = await compare(s, CHOICES_DURING, { busy: true });
  assert.deepEqual(failed, [], `${failed.length} of ${cases(CHOICES_DURING)} cases differ`);
});
it('toolbar and menu choices, Alt with a letter and Space on a loaded machine keep their order', async (s) => {
  const failed = await compare(s, CHOICES, { load: busyLoops });
  assert.deepEqual(failed, [], `${failed.length} of ${cases(CHOICES)} cases differ`);
});

// A page whose socket opens only when the test lets it (window.zantoOpen()):
// until then the page's WebSocket is connecting, as on a slow start.
const HOLD_SOCKET = `(() => {
  const Real = window.WebSocket;
  let open;
  const gate = new Promise((r) => (open = r));
  window.zantoOpen = () => open();
  class Held extends EventTarget {
    constructor(url, protocols) {
      super();
      this.binaryType = 'blob';
      this.real = null;
      gate.then(() => {
        const real = new Real(url, protocols);
        real.binaryType = this.binaryType;
        this.real = real;
        for (const type of ['open', 'message', 'close', 'error']) {
          real.addEventListener(type, (ev) => {
            const copy = type === 'message' ? new MessageEvent('message', { data: ev.data })
              : type === 'close' ? new CloseEvent('close', { code: ev.code, reason: ev.reason, wasClean: ev.wasClean })
                : new Event(type);
            this.dispatchEvent(copy);
          });
        }
      });
    }
    get readyState() { return this.real ? this.real.readyState : 0; }
    send(data) { this.real.send(data); }
    close(...a) { if (this.real) this.real.close(...a); }
  }
  Object.assign(Held, { CONNECTING: 0, OPEN: 1, CLOSING: 2, CLOSED: 3 });
  window.WebSocket = Held;
})();`;

// Keys typed before the page's socket has opened are kept and go, in order,
// when it opens: a line typed and entered then runs.  Idle and on a loaded
// machine; each time a new page, which replaces the one before.
it('keys typed before the page\'s socket opens go to the program when it opens', async (s) => {
  let n = 0;
  for (const load of [null, busyLoops]) {
    // The keys go to the Command line.
    await closeDialog(s);
    await s.page.locator('.cmdline').click();
    await until(() => s.inputAnswered(), 'the program at rest');
    const page = await s.context.newPage();
    watchInput(page);
    await page.addInitScript(HOLD_SOCKET);
    await page.goto(s.url);
    const stop = load ? load() : () => {};
    const value = 7000 + ++n;
    try {
      await page.keyboard.type(`display 7000+${n}`);
      await page.keyboard.press('Enter');
      await page.evaluate(() => window.zantoOpen());
      await s.row(String(value), page);
      await s.row(`. display 7000+${n}`, page);
    } finally {
      stop();
    }
    await s.page.close();
    s.page = page;
    await until(() => s.inputAnswered(), 'the program at rest');
  }
});
