// The desk's windows on the page as a person meets them: a small browser
// window scrolls the desk so that every window stays within reach; Exit
// (Alt+F4) from any window; the Review window's context menu; close boxes on
// the Do-file Editor, Review and Variables windows; the Results pane scrolled
// sideways when the line size is wider than it.  The rules are the window
// code's and tested headlessly; these check what the page draws and sends.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sessionTest, until, sleep } = require('./support.js');

const SHORT = { timeout: 5000 };
const exactly = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);

// Whether a field shows in the browser's window: its whole height and at
// least 100 pixels of its width.
async function inView(page, loc) {
  const b = await loc.boundingBox();
  const v = page.viewportSize();
  return b && b.y >= 0 && b.y + b.height <= v.height + 0.5 && Math.min(b.x + b.width, v.width) - Math.max(b.x, 0) >= 100;
}

// A field's box once it no longer moves (the program lays the windows out
// again when the page's size changes, and a busy machine may take a while):
// the same in two looks 300 ms apart.
async function steadyBox(loc, what) {
  let last = null;
  return until(async () => {
    const b = await loc.boundingBox();
    const same = b && last && ['x', 'y', 'width', 'height'].every((k) => Math.abs(b[k] - last[k]) < 0.5);
    last = b;
    if (!same) await sleep(300);
    return same ? b : null;
  }, `${what} laid out`);
}

sessionTest(test, 'a small browser window: the desk scrolls to the Command line and to the Results window\'s edge', async (s) => {
  const { page } = s;
  await page.setViewportSize({ width: 640, height: 420 });
  const cmdline = page.locator('.cmdline');
  const results = page.locator('.panel.results');
  // The program lays the windows out for a larger desk: some lie beyond it.
  await until(async () => !(await inView(page, cmdline)), 'the Command line beyond the small desk', 10000);
  // The wheel over a caption scrolls the desk: down to the Command line,
  // right to the Results window's right edge.
  const cap = await steadyBox(page.locator('.panel[data-cls="ZaReview"] .caption'), 'the Review window');
  await page.mouse.move(cap.x + 40, cap.y + 8);
  await page.mouse.wheel(0, 2000);
  await until(() => inView(page, cmdline), 'the Command line scrolled into view');
  const cb = await steadyBox(page.locator('.panel[data-cls="ZaCommand"] .caption'), 'the Command window');
  await page.mouse.move(cb.x + 40, cb.y + 8);
  await page.mouse.wheel(2000, 0);
  await until(async () => {
    const b = await results.boundingBox();
    return b.x + b.width <= page.viewportSize().width + 0.5;
  }, 'the Results window\'s right edge scrolled into view');
  // The Command line takes a command there.
  await s.run('display 6*7');
  await s.row('42');
});

sessionTest(test, 'Exit (Alt+F4) from the Viewer\'s command field closes the Viewer, from the Results pane it asks to exit', async (s) => {
  const { page } = s;
  await page.locator('.ctl.toolbar .tool[data-id="80"]').click();
  const viewer = page.locator('.panel[data-cls="ZantoLkParent"]');
  await viewer.waitFor();
  await viewer.locator('.ctl.edit[data-id="201"]').click();
  await page.keyboard.press('Alt+F4');
  await viewer.waitFor({ state: 'detached', ...SHORT });
  // Changed data: closing the program asks first.
  await s.run('set obs 1');
  await page.locator('.panel.results .pane').click();
  await page.keyboard.press('Alt+F4');
  const ask = page.locator('.panel.dialog').filter({ has: page.locator('.caption .title', { hasText: /^Exit Zanto$/ }) });
  await ask.waitFor(SHORT);
  await ask.locator('.ctl.button', { hasText: /^Cancel$/ }).click();
  await ask.waitFor({ state: 'detached', ...SHORT });
  await s.run('display 1+1');
  await s.row('2');
});

sessionTest(test, 'the Review window\'s context menu copies, saves and sets its font', async (s) => {
  const { page } = s;
  await s.run('display 3');
  const list = page.locator('.panel[data-cls="ZaReview"] .ctl.list');
  await list.locator('.item', { hasText: 'display 3' }).waitFor();
  await list.click({ button: 'right', position: { x: 20, y: 5 } });
  const menu = page.locator('.menupopup.track');
  await menu.waitFor(SHORT);
  const labels = (await menu.locator('.item .label').allTextContents());
  assert.deepEqual(labels, ['Copy Review Contents to the Clipboard', 'Save Review Contents...', 'Font...']);
  assert.equal(await menu.locator('.item.grey').count(), 0, 'the copy and save items are usable with rows');
  // Save opens the program's save dialog.
  await menu.locator('.item').filter({ has: page.locator('.label', { hasText: exactly('Save Review Contents...') }) }).click();
  const dlg = page.locator('.msgbox.filedlg');
  await dlg.waitFor(SHORT);
  assert.equal(await dlg.locator('.caption').textContent(), 'Save Zanto Do File');
  await dlg.locator('.fdcancel').click();
  await dlg.waitFor({ state: 'detached' });
});

sessionTest(test, 'close boxes: the Do-file Editor asks to save, Review and Variables close', async (s) => {
  const { page } = s;
  await page.locator('.ctl.toolbar .tool[data-id="85"]').click();
  const doedit = page.locator('.panel[data-cls="ZaDoedit"]');
  await doedit.waitFor();
  await doedit.locator('textarea').click();
  await page.keyboard.type('display 1');
  await doedit.locator('.caption .capbtn.close').click(SHORT);
  const ask = page.locator('.panel.dialog').filter({ has: page.locator('.caption .title', { hasText: /^Save changes$/ }) });
  await ask.waitFor(SHORT);
  await ask.locator('.ctl.button', { hasText: /^Don't Save$/ }).click();
  await doedit.waitFor({ state: 'detached', ...SHORT });
  for (const cls of ['ZaReview', 'ZaVars']) {
    const panel = page.locator(`.panel[data-cls="${cls}"]`);
    await panel.locator('.caption .capbtn.close').click(SHORT);
    await panel.waitFor({ state: 'detached', ...SHORT });
  }
});

sessionTest(test, 'a line size wider than the Results pane: a scroll bar reaches the columns beyond', async (s) => {
  const { page } = s;
  await s.run('set linesize 200');
  await s.run('display _dup(180) "-" "END"');
  const pane = page.locator('.panel.results .pane');
  const row = await s.row('-'.repeat(180) + 'END');
  // The bar shows under the pane; its thumb dragged to the right end shows
  // the end of the line.
  const bar = page.locator('.panel.results .hscroll');
  await bar.waitFor(SHORT);
  const thumb = await bar.locator('.thumb').boundingBox(), track = await bar.boundingBox();
  assert.ok(thumb.width < track.width, 'the thumb shows the part of the line in view');
  await page.mouse.move(thumb.x + thumb.width / 2, thumb.y + thumb.height / 2);
  await page.mouse.down();
  await page.mouse.move(track.x + track.width + 50, thumb.y + thumb.height / 2, { steps: 4 });
  await page.mouse.up();
  await sleep(100);
  const end = await row.evaluate((r) => {
    const range = document.createRange();
    range.selectNodeContents(r);
    return range.getBoundingClientRect().right;
  });
  const pb = await pane.boundingBox();
  assert.ok(end <= pb.x + pb.width + 1, `the line's end (${end}) within the pane (${pb.x + pb.width})`);
});
