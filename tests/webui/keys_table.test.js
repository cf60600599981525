// Every key goes to the program's focus in the order typed and the
// program's edit controls do the editing: a table of key sequences, each
// typed at once and at 80 ms a key, on an idle program and while a 3-second
// command runs, gives what the same keys typed slowly on an idle program
// give.  Word keys (Ctrl+Backspace, Ctrl+Delete, Ctrl(+Shift)+arrows), a
// line typed after Enter, and the Do-file Editor's lines and arrows.  A key
// typed during a 10-second command shows before the command ends.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sessionTest, until, sleep } = require('./support.js');

// Keys: a string is typed character by character, an array item of the
// form {k: 'Control+Backspace'} is pressed.
const k = (key) => ({ k: key });
const COMMAND_LINE = [
  { what: 'Ctrl+Backspace', keys: ['display 1+2 xxx', k('Control+Backspace'), k('Enter')] },
  { what: 'Ctrl+Left', keys: ['display 1+2', k('Control+ArrowLeft'), '9', k('Enter')] },
  { what: 'Ctrl+Shift+Left', keys: ['display 4+12345', k('Control+Shift+ArrowLeft'), '7', k('Enter')] },
  { what: 'Ctrl+Delete', keys: ['xx display 5', k('Home'), k('Control+Delete'), k('Enter')] },
  {
    what: 'Ctrl+Shift+Right',
    keys: ['zz display 8', k('Home'), k('Control+Shift+ArrowRight'), k('Delete'), k('Enter')],
  },
  { what: 'Enter then text', keys: ['display 6', k('Enter'), 'display 7', k('Enter')] },
];

async function typeKeys(page, keys, delay) {
  for (const x of keys) {
    if (typeof x === 'string') await page.keyboard.type(x, { delay });
    else {
      await page.keyboard.press(x.k);
      if (delay) await sleep(delay);
    }
  }
}

// The Results pane's rows after the last row that is text.
async function rowsAfter(s, text) {
  const rows = (await s.rows()).map((r) => r.trimEnd());
  const at = rows.lastIndexOf(text);
  return at < 0 ? [] : rows.slice(at + 1).filter((r) => r && !/^\. sleep/.test(r) && r !== '.');
}

// Runs one case in the Command line; returns the rows it made once n
// command echoes have shown.
async function commandCase(s, c, delay, busy, mark) {
  const { page } = s;
  await s.run(`display "${mark}"`);
  await page.locator('.cmdline').click();
  if (busy) {
    await page.keyboard.type('sleep 3000');
    await page.keyboard.press('Enter');
  }
  await typeKeys(page, c.keys, delay);
  const enters = c.keys.filter((x) => x.k === 'Enter').length;
  await until(async () => {
    const r = await rowsAfter(s, mark);
    return r.filter((x) => x.startsWith('. ')).length >= enters && r.length >= 2 * enters;
  }, `${c.what}: its ${enters} command(s) run`);
  await sleep(300);
  return rowsAfter(s, mark);
}

sessionTest(
  test,
  'the Command line: word keys and a line after Enter, at any speed, idle or during a command',
  async (s) => {
    let n = 0;
    const wrong = [];
    for (const c of COMMAND_LINE) {
      const want = await commandCase(s, c, 150, false, `mark${++n}`);
      for (const delay of [0, 80])
        for (const busy of [false, true]) {
          const got = await commandCase(s, c, delay, busy, `mark${++n}`).catch((e) => [String(e.message)]);
          const name = `${c.what}, ${delay} ms a key, ${busy ? 'during a command' : 'idle'}`;
          if (JSON.stringify(got) !== JSON.stringify(want))
            wrong.push(`${name}: ${JSON.stringify(got)} for ${JSON.stringify(want)}`);
        }
    }
    assert.deepEqual(wrong, [], 'every case as typed slowly on an idle program');
  },
);

// The Do-file Editor's text after keys typed into an empty one.
async function doeditCase(s, keys, delay, busy) {
  const { page } = s;
  const editor = page.locator('.panel[data-cls="ZaDoedit"]');
  const text = editor.locator('textarea.ctl.edit');
  // An empty text: select all and delete, typed as keys.
  await text.click();
  await page.keyboard.press('Control+a');
  await page.keyboard.press('Delete');
  await until(async () => (await text.inputValue()) === '', 'an empty text');
  if (busy) {
    await page.locator('.cmdline').click();
    await page.keyboard.type('sleep 3000');
    await page.keyboard.press('Enter');
    await text.click();
  }
  await typeKeys(page, keys, delay);
  // The program's answer: the status line counts its lines.
  await sleep(busy ? 3500 : 500);
  await until(async () => await s.inputAnswered(), 'the keys answered');
  return text.inputValue();
}

const DOEDIT = [
  { what: 'Up Up after two Enters', keys: ['aaa', k('Enter'), 'bbb', k('Enter'), k('ArrowUp'), k('ArrowUp'), 'X'] },
  { what: 'Ctrl+Backspace', keys: ['one two', k('Control+Backspace'), 'three'] },
  {
    what: 'PageUp and PageDown',
    keys: ['l1', k('Enter'), 'l2', k('Enter'), 'l3', k('PageUp'), 'A', k('PageDown'), 'Z'],
  },
];

sessionTest(
  test,
  'the Do-file Editor: lines, arrows and word keys, at any speed, idle or during a command',
  async (s) => {
    await s.run('doedit');
    await s.page.locator('.panel[data-cls="ZaDoedit"] textarea.ctl.edit').waitFor();
    const wrong = [];
    for (const c of DOEDIT) {
      const want = await doeditCase(s, c.keys, 150, false);
      for (const delay of [0, 80])
        for (const busy of [false, true]) {
          const got = await doeditCase(s, c.keys, delay, busy).catch((e) => String(e.message));
          const name = `${c.what}, ${delay} ms a key, ${busy ? 'during a command' : 'idle'}`;
          if (got !== want) wrong.push(`${name}: ${JSON.stringify(got)} for ${JSON.stringify(want)}`);
        }
    }
    assert.deepEqual(wrong, [], 'every case as typed slowly on an idle program');
  },
);

// A key typed while a 10-second command runs shows in the Command line
// well before the command ends (it waited 5 seconds on the page), and the
// line typed runs after the command.
sessionTest(test, 'a key typed during a long command shows before the command ends', async (s) => {
  const { page } = s;
  await page.locator('.cmdline').click();
  await page.keyboard.type('sleep 10000');
  await page.keyboard.press('Enter');
  const t0 = Date.now();
  await sleep(300);
  await page.keyboard.type('d');
  await until(async () => (await page.locator('.cmdline').inputValue()) === 'd', 'the key shown', 4000);
  assert.ok(Date.now() - t0 < 10000, 'shown before the command ended');
  // And the line runs after the command.
  await page.keyboard.type('isplay 5*5');
  await page.keyboard.press('Enter');
  await s.row('25');
});
