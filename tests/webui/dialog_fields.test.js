// The main window's shortcut keys, the Window menu and the fields of dialogs
// in a real browser: what the page draws of a frame, a variable field and
// an expression field, what the mouse and keys reach there, the expression
// builder under the mouse, and the Viewer's command line.  The rules are the
// window code's, tested headlessly; these check what the page draws and
// sends.  One program and one browser serve every test, in order.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { sharedSession, until, sleep } = require('./support.js');

const it = sharedSession(test, before, after);
const SHORT = { timeout: 5000 };

const DIALOG = [
  'VERSION 8.2', 'POSITION 40 30 360 220', 'OK ok1', 'CANCEL can1',
  'DIALOG main, label("Parts")', 'BEGIN',
  'FRAME fr 5 5 340 160',
  'VARLIST vl 10 10 200 ., label("Variables")',
  'VARNAME vn 10 40 200 .',
  'EXP ex 10 70 300 ., label("Create...")',
  'END',
  'PROGRAM command', 'BEGIN', 'put "global built " main.ex', 'END', ''].join('\n');

// The element under the middle of a locator's box, as "class data-id".
async function under(page, loc) {
  const b = await loc.boundingBox();
  return page.evaluate(([x, y]) => {
    const e = document.elementFromPoint(x, y);
    const c = e && e.closest('[data-id]');
    return c ? `${c.className} ${c.dataset.id}` : String(e && e.className);
  }, [b.x + b.width / 2, b.y + b.height / 2]);
}
const exactly = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);

async function openDialog(s) {
  fs.writeFileSync(path.join(s.dir, 'work', 'parts.dlg'), DIALOG);
  await s.run('_dialog show parts');
  const dialog = s.page.locator('.panel[data-cls="resourceclass"]');
  await dialog.waitFor();
  return dialog;
}

it('the main window\'s shortcut keys reach the program from the Command line and the other windows', async (s) => {
  const { page } = s;
  await s.run('set obs 3');
  await s.run('generate cyl = _n');
  await s.run('generate disp = 2*_n');
  // Ctrl+8 from the Command line: the Do-file Editor.
  await page.locator('.cmdline').click();
  await page.keyboard.press('Control+8');
  const doedit = page.locator('.panel[data-cls="ZaDoedit"]');
  await doedit.waitFor(SHORT);
  await doedit.locator('.capbtn.min').click();
  // Ctrl+O from the Command line: Open asks first whether the changed data
  // may go.
  await page.locator('.cmdline').click();
  await page.keyboard.press('Control+O');
  const ask = page.locator('.msgbox', { hasText: 'Data in memory have changed' });
  await ask.waitFor(SHORT);
  await ask.locator('.boxbutton', { hasText: 'Cancel' }).click();
  await ask.waitFor({ state: 'detached' });
  // Ctrl+9 from the Review window: Review and Variables close; again, they return.
  const review = page.locator('.panel[data-cls="ZaReview"]');
  await review.locator('.ctl.list .item').first().click();
  await page.keyboard.press('Control+9');
  await review.waitFor({ state: 'detached', ...SHORT });
  await page.locator('.panel[data-cls="ZaVars"]').waitFor({ state: 'detached', ...SHORT });
  await page.keyboard.press('Control+9');
  await review.waitFor(SHORT);
  await page.locator('.panel[data-cls="ZaVars"]').waitFor(SHORT);
});

it('the Window menu reads "D&ata Editor" with its shortcut', async (s) => {
  const { page } = s;
  // The item as first drawn, before the program's answer to the menu's opening.
  await page.evaluate(() => {
    window.zantoFirstItem = null;
    const watch = new MutationObserver(() => {
      const n = document.querySelector('.menupopup .item[data-id="86"] .label');
      if (n && window.zantoFirstItem === null) { window.zantoFirstItem = n.innerHTML; watch.disconnect(); }
    });
    watch.observe(document.body, { childList: true, subtree: true });
  });
  await page.locator('#menubar .top', { hasText: 'Window' }).click();
  const item = page.locator('.menupopup .item[data-id="86"]');
  await item.waitFor();
  assert.equal(await page.evaluate(() => window.zantoFirstItem), 'D<u>a</u>ta Editor');
  await sleep(300);
  assert.equal(await item.locator('.label u').textContent(), 'a');
  assert.equal(await item.locator('.label').textContent(), 'Data Editor');
  assert.equal(await item.locator('.keys').textContent(), 'Ctrl+7');
  await page.keyboard.press('Escape');
  await page.mouse.click(600, 700);
});

it('a dialog\'s frame is an etched rectangle that the mouse passes through', async (s) => {
  const { page } = s;
  const dialog = await openDialog(s);
  const frame = dialog.locator('.ctl.static[data-id="100"]');
  const style = await frame.evaluate((n) => {
    const c = getComputedStyle(n);
    return { top: c.borderTopStyle, width: parseFloat(c.borderTopWidth), left: c.borderLeftStyle, text: n.textContent };
  });
  assert.ok(style.top !== 'none' && style.left !== 'none' && style.width >= 1, `a frame is drawn (${JSON.stringify(style)})`);
  const fb = await frame.boundingBox(), client = await dialog.locator('.client').boundingBox();
  assert.deepEqual([fb.x - client.x, fb.y - client.y, fb.width, fb.height], [5, 5, 340, 160]);
  // The controls inside it take the clicks.
  const button = dialog.locator('.ctl.button', { hasText: 'Create...' });
  assert.match(await under(page, button), /button .*103$/);
  await dialog.locator('.ctl.button', { hasText: 'Cancel' }).click();
  await dialog.waitFor({ state: 'detached' });
});

it('a variable field shows its drop-down button, and F4 or Alt+Down opens the list of variables', async (s) => {
  const { page } = s;
  const dialog = await openDialog(s);
  // The button's arrow is drawn.
  const ink = await dialog.locator('.ctl.owner[data-id="101"] canvas').evaluate((cv) => {
    const d = cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data;
    let dark = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i + 3] > 0 && d[i] < 64 && d[i + 1] < 64 && d[i + 2] < 64) ++dark;
    return dark;
  }, null, SHORT).catch(() => 0);
  assert.ok(ink > 4, 'the drop-down arrow is drawn');
  const field = dialog.locator('input.ctl.edit[data-id="101"]');
  const list = page.locator('.panel[data-cls="vlhwnd"]');
  for (const key of ['F4', 'Alt+ArrowDown']) {
    await field.click();
    await page.keyboard.press(key);
    await list.waitFor(SHORT);
    assert.match(await list.textContent(), /cyl/);
    // Escape closes the list and leaves the dialog open.
    await page.keyboard.press('Escape');
    await list.waitFor({ state: 'detached', ...SHORT });
    assert.equal(await dialog.isVisible(), true, `the dialog stays after ${key} and Escape`);
  }
  await dialog.locator('.ctl.button', { hasText: 'Cancel' }).click();
  await dialog.waitFor({ state: 'detached' });
});

it('a variable clicked into an expression field after typing in it shows at once, at the caret', async (s) => {
  const { page } = s;
  const dialog = await openDialog(s);
  const field = dialog.locator('input.ctl.edit[data-id="103"]');
  // (On their first letters: the dialog covers the rest of the rows.)
  const variable = async (v) => {
    const b = await page.locator('.panel[data-cls="ZaVars"] .dtext', { hasText: new RegExp(`^\\s*${v}\\s*$`) }).boundingBox();
    return { x: b.x + 6, y: b.y + 6 };
  };
  const cyl = await variable('cyl'), disp = await variable('disp');
  await field.click();
  await sleep(300);
  // The typing and the click reach the program together, as over a slow
  // line: the program is held while they are made, so it answers them all
  // with one state and never shows the typing back on its own.
  const together = async (fn) => {
    s.proc.kill('SIGSTOP');
    try {
      await fn();
      await sleep(200);
    } finally {
      s.proc.kill('SIGCONT');
    }
  };
  await together(async () => {
    await page.keyboard.type('2 * ');
    await page.mouse.click(cyl.x, cyl.y);
  });
  await until(async () => /^2 \* +cyl$/.test(await field.inputValue()), 'the variable after the typing', 5000);
  // The caret moved without typing (Home): the next name goes in there.
  await together(async () => {
    await page.keyboard.press('Home');
    await page.mouse.click(disp.x, disp.y);
  });
  await until(async () => /^ *disp *2 \* +cyl$/.test(await field.inputValue()), 'the variable at the caret', 5000);
  await dialog.locator('.ctl.button', { hasText: 'OK' }).click();
  await dialog.waitFor({ state: 'detached' });
  await s.run('display "[$built]"');
  await until(async () => (await s.rows()).some((r) => /^\[ *disp *2 \* +cyl\]/.test(r)), 'the command holding it', 5000);
});

// The dialog with its expression field emptied, and the expression builder
// opened from it: the dialog, the field, the builder and its keypad's keys.
async function openBuilder(s) {
  const dialog = await openDialog(s);
  const field = dialog.locator('input.ctl.edit[data-id="103"]');
  await field.fill('');
  await sleep(200);
  await dialog.locator('.ctl.button', { hasText: 'Create...' }).click(SHORT);
  const builder = s.page.locator('.panel[data-cls="expdlgclass"]');
  await builder.waitFor(SHORT);
  const key = (t) => builder.locator('.ctl.button').filter({ hasText: exactly(t) });
  return { dialog, field, builder, key };
}

it('the expression builder takes the mouse: its keypad types, OK fills the field', async (s) => {
  const { page } = s;
  const { dialog, field, builder, key } = await openBuilder(s);
  // The "( )" caption fits its button, and the button is what a click meets;
  // "( )" leaves the blank between its parentheses selected, which "5"
  // replaces, and "&&" types one "&" at the caret.
  const paren = key('( )');
  assert.equal(await paren.evaluate((b) => b.scrollWidth <= b.clientWidth), true, 'the "( )" caption fits');
  assert.match(await under(page, paren), /button/);
  await paren.click(SHORT);
  await key('5').click(SHORT);
  await key('&').click(SHORT);
  const expr = builder.locator('.ctl.edit[data-id="11013"]');
  await until(async () => (await expr.inputValue()) === '(5&)', 'the keypad\'s text in the expression field', 5000);
  await key('OK').click(SHORT);
  await builder.waitFor({ state: 'detached', ...SHORT });
  await until(async () => (await field.inputValue()) === '(5&)', 'the built expression in the dialog', 5000);
  // Cancel closes the builder and leaves the field.
  await dialog.locator('.ctl.button', { hasText: 'Create...' }).click(SHORT);
  await builder.waitFor(SHORT);
  await key('Cancel').click(SHORT);
  await builder.waitFor({ state: 'detached', ...SHORT });
  assert.equal(await field.inputValue(), '(5&)');
  await dialog.locator('.ctl.button', { hasText: 'Cancel' }).click();
  await dialog.waitFor({ state: 'detached' });
});

it('the Viewer draws "Command:" left of its command field, and its buttons whole', async (s) => {
  const { page } = s;
  await page.locator('.ctl.toolbar .tool[data-id="80"]').click();
  const viewer = page.locator('.panel[data-cls="ZantoLkParent"]');
  await viewer.waitFor();
  const label = viewer.locator('.backdrop .dtext', { hasText: 'Command:' });
  await label.waitFor(SHORT);
  const lb = await label.evaluate((n) => {
    const r = document.createRange();
    r.selectNodeContents(n);
    return r.getBoundingClientRect().right;
  });
  const field = await viewer.locator('.ctl.edit[data-id="201"]').boundingBox();
  assert.ok(lb <= field.x + 0.5, `"Command:" ends at ${lb}, the field starts at ${field.x}`);
  for (const id of [0, 1, 2, 3, 4, 5, 6, 7]) {
    const fits = await viewer.locator(`.ctl.button[data-id="${id}"]`).evaluate((b) => b.scrollWidth <= b.clientWidth && b.scrollHeight <= b.clientHeight);
    assert.equal(fits, true, `button ${id} shows whole`);
  }
  assert.equal(await viewer.locator('.ctl.button[data-id="5"]').textContent(), "What's New");
});

it('the expression builder\'s field shows the program\'s caret and selection, and typing follows them', async (s) => {
  const { page } = s;
  const { dialog, builder, key } = await openBuilder(s);
  const expr = builder.locator('.ctl.edit[data-id="11013"]');
  const is = async (want, what) => {
    await until(async () => (await expr.inputValue()) === want, `${what}: "${want}" (now "${await expr.inputValue()}")`, 5000);
  };
  // "( )" selects the blank between the parentheses: x typed at once replaces it.
  await key('( )').click(SHORT);
  await page.keyboard.type('x');
  await is('(x)', '"( )" then x');
  // Typed, then Home: the next key goes in at the start.
  await expr.fill('');
  await expr.click();
  await page.keyboard.type('ab');
  await page.keyboard.press('Home');
  await page.keyboard.type('5');
  await is('5ab', 'ab, Home, 5');
  // A function double-clicked comes in with its first argument selected.
  await expr.fill('');
  await sleep(200);
  await builder.locator('.ctl.list .item', { hasText: exactly('abs()') }).dblclick();
  await is(' abs(x) ', 'abs() double-clicked');
  await page.keyboard.type('mpg');
  await is(' abs(mpg) ', 'mpg typed over the argument');
  await key('Cancel').click(SHORT);
  await builder.waitFor({ state: 'detached', ...SHORT });
  await dialog.locator('.ctl.button', { hasText: 'Cancel' }).click();
  await dialog.waitFor({ state: 'detached' });
});
