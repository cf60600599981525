// Which window lies on top, as a person expects of a desk of windows: a
// window that takes the focus comes to the top (the Data Editor opened while
// the Do-file Editor is up), a press on a covered window's caption or body
// brings it forward, a window dragged partly past the desk's edge stays
// there, and a window that opens or takes the focus in a small browser
// window lies inside the desk where it fits.  The rules are the
// window code's; these check what the page shows.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { sessionTest, sleep, until } = require('./support.js');

const SHORT = 20000;
const panelOf = (page, cls) => page.locator(`.panel[data-cls="${cls}"]`);

// Runs a line from the Command line without clicking it (another window may
// lie over it): the page's focus goes to it and the keys follow.
async function runUnclicked(s, line) {
  const input = s.page.locator('.cmdline');
  await input.focus();
  await input.fill('');
  await input.pressSequentially(line);
  await input.press('Enter');
  await s.row(`. ${line}`);
}

// The panel the page shows at a point of the window (the top one there).
function panelAt(page, x, y) {
  return page.evaluate(([px, py]) => {
    const e = document.elementFromPoint(px, py);
    const p = e && e.closest('.panel');
    return p ? p.dataset.cls : null;
  }, [x, y]);
}

// Whether the panel lies over every other panel it overlaps.
function onTop(panel) {
  return panel.evaluate((p) => {
    const z = Number(p.style.zIndex);
    const r = p.getBoundingClientRect();
    return [...document.querySelectorAll('#desk .panel')].every((q) => {
      if (q === p || q.classList.contains('min')) return true;
      const o = q.getBoundingClientRect();
      const apart = o.right <= r.left || o.left >= r.right || o.bottom <= r.top || o.top >= r.bottom;
      return apart || Number(q.style.zIndex) < z;
    });
  });
}

sessionTest(test, 'the Data Editor opened while the Do-file Editor is up comes to the top with the keys', async (s) => {
  const { page } = s;
  await s.run('set obs 1');
  await s.run('generate y = .');
  await page.locator('.cmdline').click();
  await page.keyboard.press('Control+8');
  const doedit = panelOf(page, 'ZaDoedit');
  const text = doedit.locator('textarea.ctl.edit');
  await text.waitFor({ timeout: SHORT });
  await page.keyboard.type('abc');
  await until(async () => (await text.inputValue()) === 'abc', 'the editor\'s text', SHORT);
  await runUnclicked(s, 'edit');
  const editor = panelOf(page, 'ZantoEd');
  await editor.waitFor({ timeout: SHORT });
  await until(() => onTop(editor), 'the Data Editor over the Do-file Editor', SHORT);
  // What the person sees at the editor's middle is the editor.
  const b = await editor.boundingBox();
  assert.equal(await panelAt(page, b.x + b.width / 2, b.y + b.height / 2), 'ZantoEd');
  assert.equal(await text.inputValue(), 'abc');
  await editor.locator('.capbtn.close').click();
  await editor.waitFor({ state: 'detached', timeout: SHORT });
});

// Each window, its part pressed, and how to find that part.
const PRESSES = [
  ['the Results window\'s caption', 'ZantoSTextDarea', '.caption'],
  ['the Review window\'s caption', 'ZaReview', '.caption'],
  ['the Review window\'s list', 'ZaReview', '.client'],
  ['the Variables window\'s caption', 'ZaVars', '.caption'],
  ['the Variables window\'s body', 'ZaVars', '.client'],
  ['the Command window\'s caption', 'ZaCommand', '.caption'],
  ['the Graph window\'s caption', 'ZaGph', '.caption'],
  ['the Graph window\'s picture', 'ZaGph', '.client'],
];

// A point of the panel's part (its caption but not the caption's buttons,
// or its body) that the page shows on top, from the left; null when none.
function visiblePoint(panel, part) {
  return panel.evaluate((p, sel) => {
    const area = p.querySelector(sel).getBoundingClientRect();
    for (let y = area.top + 6; y < Math.min(area.bottom, area.top + 60); y += 10)
      for (let x = area.left + 6; x < area.right - 4; x += 4) {
        const e = document.elementFromPoint(x, y);
        if (e && e.closest('.panel') === p && e.closest(sel) && !e.closest('.capbtn')) return { x, y };
      }
    return null;
  }, part);
}

// Drags the panel by its caption so that its corner comes to (x, y).
async function dragTo(page, panel, x, y) {
  const b = await panel.boundingBox();
  const grip = await visiblePoint(panel, '.caption');
  assert.ok(grip, 'a part of the caption in sight');
  await page.mouse.move(grip.x, grip.y);
  await page.mouse.down();
  await page.mouse.move(grip.x + x - b.x, grip.y + y - b.y, { steps: 4 });
  await page.mouse.up();
  let v = null;
  try {
    await until(async () => {
      v = await panel.boundingBox();
      return Math.abs(v.x - x) < 3 && Math.abs(v.y - y) < 3;
    }, `the panel moved to (${x}, ${y})`, SHORT);
  } catch (e) {
    assert.fail(`${e.message} (at ${JSON.stringify(v)})`);
  }
}

sessionTest(test, 'a press on a covered window\'s caption or body brings it forward', async (s) => {
  const { page } = s;
  await s.run('set obs 5');
  await s.run('generate x = _n');
  await s.run('graph7 x x');
  const graph = panelOf(page, 'ZaGph');
  await graph.waitFor({ timeout: SHORT });
  // The Graph window goes below the others, over none of them.
  await dragTo(page, graph, 300, 540);
  await page.locator('.ctl.toolbar .tool[data-id="80"]').click();
  const viewer = panelOf(page, 'ZantoLkParent');
  await viewer.waitFor({ timeout: SHORT });
  const width = page.viewportSize().width;
  for (const [what, cls, part] of PRESSES) {
    const target = panelOf(page, cls);
    // The Viewer, raised by a press on its own caption, is moved over the
    // target's right part: the target's left part stays in sight.
    const grip = await visiblePoint(viewer, '.caption');
    assert.ok(grip, `${what}: the Viewer's caption in sight`);
    await page.mouse.click(grip.x, grip.y);
    await until(() => onTop(viewer), `${what}: the Viewer on top after a press on its caption`, SHORT);
    const t = await target.boundingBox();
    await dragTo(page, viewer, Math.round(Math.min(t.x + t.width - 150, width - 250)), Math.round(t.y));
    assert.equal(await onTop(target), false, `${what}: covered before the press`);
    const at = await visiblePoint(target, part);
    assert.ok(at, `${what}: in sight`);
    await page.mouse.click(at.x, at.y);
    await until(() => onTop(target), `${what}: the window on top after the press`, SHORT);
  }
});

// A window the person drags partly past the desk's edge stays where it was
// put.  Dragged while the program is held (as over a slow line, or on a
// loaded machine), its press and its move reach the program together: the
// press gives it the focus, and still it is not moved back inside the desk.
sessionTest(test, 'a window dragged partly past the desk\'s edge stays there, also when its press and move come together', async (s) => {
  const { page } = s;
  await s.run('set obs 5');
  await s.run('generate x = _n');
  await s.run('graph7 x x');
  const graph = panelOf(page, 'ZaGph');
  await graph.waitFor({ timeout: SHORT });
  const desk = await page.locator('#desk').boundingBox();
  for (const held of [false, true]) {
    // The Command window takes the focus back from the Graph window.
    await runUnclicked(s, `display "${held ? 'held' : 'not held'}"`);
    const b = await graph.boundingBox();
    const to = { x: held ? 320 : 300, y: Math.round(desk.y + desk.height - b.height / 2) };
    if (held) s.proc.kill('SIGSTOP');
    try {
      await dragTo(page, graph, to.x, to.y);
      if (held) await sleep(200);
    } finally {
      if (held) s.proc.kill('SIGCONT');
    }
    // The program's answer has come once a line run after the drag echoes.
    await runUnclicked(s, `display "${held ? 'after held' : 'after'}"`);
    const v = await graph.boundingBox();
    assert.ok(Math.abs(v.x - to.x) < 3 && Math.abs(v.y - to.y) < 3,
      `${held ? 'pressed and moved together' : 'pressed, then moved'}: the Graph window where it was put, (${to.x}, ${to.y}), is at ${JSON.stringify(v)}`);
  }
});

sessionTest(test, 'a small browser window: a window that opens lies inside the desk', async (s) => {
  const { page } = s;
  await page.setViewportSize({ width: 640, height: 420 });
  const desk = page.locator('#desk');
  await until(async () => (await desk.boundingBox()).width <= 640, 'the desk narrowed', SHORT);
  // Inside the desk's visible part: its whole width where it fits, its caption
  // at least.
  const inside = async (panel) => {
    const d = await desk.boundingBox();
    const b = await panel.boundingBox();
    const cap = await panel.locator('.caption').boundingBox();
    const fitsX = b.width <= d.width ? b.x >= d.x - 0.5 && b.x + b.width <= d.x + d.width + 0.5 : cap.x >= d.x - 0.5;
    const fitsY = b.height <= d.height ? b.y >= d.y - 0.5 && b.y + b.height <= d.y + d.height + 0.5
      : cap.y >= d.y - 0.5 && cap.y + cap.height <= d.y + d.height + 0.5;
    return fitsX && fitsY;
  };
  await runUnclicked(s, 'set obs 1');
  await runUnclicked(s, 'edit');
  const editor = panelOf(page, 'ZantoEd');
  await editor.waitFor({ timeout: SHORT });
  await until(() => inside(editor), `the Data Editor inside the desk (at ${JSON.stringify(await editor.boundingBox())})`, SHORT);
  await editor.locator('.capbtn.close').click();
  await editor.waitFor({ state: 'detached', timeout: SHORT });
  // A dialog placed for a larger desk: its right part lies beyond this one.
  fs.writeFileSync(path.join(s.dir, 'work', 'wide.dlg'), ['VERSION 8.2', 'POSITION 300 200 420 200',
    'OK ok1', 'CANCEL can1', 'DIALOG main, label("Wide")', 'BEGIN', 'EDIT e1 10 10 200 .', 'END', ''].join('\n'));
  await runUnclicked(s, '_dialog show wide');
  const dialog = panelOf(page, 'resourceclass');
  await dialog.waitFor({ timeout: SHORT });
  await until(() => inside(dialog), `the dialog inside the desk (at ${JSON.stringify(await dialog.boundingBox())})`, SHORT);
});

// A window the person put partly past the desk's edge in a small browser
// window stays there when it takes the focus again (the Viewer asked for
// another document): only a window that opens is brought inside the desk.
sessionTest(test, 'a small browser window: a window the person dragged stays where it was put when it takes the focus again', async (s) => {
  const { page } = s;
  await page.setViewportSize({ width: 640, height: 420 });
  const desk = page.locator('#desk');
  await until(async () => (await desk.boundingBox()).width <= 640, 'the desk narrowed', SHORT);
  for (const t of ['t1', 't2']) fs.writeFileSync(path.join(s.dir, 'work', `${t}.hlp`), `Help ${t}\n`);
  await runUnclicked(s, 'whelp t1');
  const viewer = panelOf(page, 'ZantoLkParent');
  await viewer.waitFor({ timeout: SHORT });
  const b = await viewer.boundingBox();
  const to = { x: Math.round(b.x + 200), y: Math.round(b.y + 120) };
  await dragTo(page, viewer, to.x, to.y);
  const placed = await viewer.evaluate((p) => [p.style.left, p.style.top]);
  const before = await viewer.boundingBox();
  // The Command line takes the focus from the Viewer (given without
  // scrolling the desk, as keys typed on it are), and the next request gives
  // it to the Viewer again.
  const typeQuietly = async (line) => {
    await page.locator('.cmdline').evaluate((n) => n.focus({ preventScroll: true }));
    await page.keyboard.type(line);
    await page.keyboard.press('Enter');
    await s.row(`. ${line}`);
  };
  await typeQuietly('display "between"');
  await typeQuietly('whelp t2');
  await until(() => onTop(viewer), 'the Viewer on top again', SHORT);
  await until(() => s.inputAnswered(), 'the program at rest', SHORT);
  await sleep(300);
  const v = await viewer.boundingBox();
  assert.deepEqual(await viewer.evaluate((p) => [p.style.left, p.style.top]), placed, 'the Viewer kept its place in the desk');
  assert.ok(Math.abs(v.x - before.x) < 3 && Math.abs(v.y - before.y) < 3,
    `the Viewer where it was put, ${JSON.stringify(before)}, is shown at ${JSON.stringify(v)}`);
});
