// The web views of the menus, toolbar, boxes and dialogs, the Review and
// Variables lists, the Viewer, the clipboard and the Graph window, in a real
// browser.  The rules are the window code's and tested headlessly; these
// check that the page shows the program's state and that its input reaches
// the program.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { sessionTest, until, sleep } = require('./support.js');

// The item of an open menu popup whose label is text.
const exactly = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
const menuItem = (page, text) => page.locator('.menupopup .item').filter({ has: page.locator('.label', { hasText: exactly(text) }) });

sessionTest(test, 'menus take their states from the program, and the toolbar types its command', async (s) => {
  const { page } = s;
  // The File menu's states come from the program when it opens: Save is grey
  // without data and usable with it; Open never greys.
  const file = page.locator('#menubar .top:has-text("File")');
  await file.click();
  await until(async () => ((await menuItem(page, 'Save').getAttribute('class')) || '').includes('grey'), 'Save greyed');
  assert.ok(!(await menuItem(page, 'Open...').getAttribute('class')).includes('grey'));
  // The shortcut stands apart, right-aligned; the "&" letter is underlined.
  assert.equal(await menuItem(page, 'Open...').locator('.keys').textContent(), 'Ctrl+O');
  assert.equal(await page.locator('#menubar .top:has-text("File") u').textContent(), 'F');
  await page.keyboard.press('Escape');
  await s.run('set obs 3');
  await file.click();
  await until(async () => !((await menuItem(page, 'Save').getAttribute('class')) || '').includes('grey'), 'Save enabled');
  // A submenu opens beside its item, with the program's items.
  await menuItem(page, 'Log').hover();
  await page.locator('.menupopup .menupopup .item', { hasText: 'Begin...' }).waitFor();
  await page.keyboard.press('Escape');

  // The Data Editor button types `edit`, which is echoed.
  const button = page.locator('.ctl.toolbar .tool[data-id="86"]');
  assert.match(await button.getAttribute('title'), /Data Editor/);
  await button.click();
  await s.row('. edit');
});

sessionTest(test, 'a message box is a modal overlay that a reload shows again', async (s) => {
  const { page } = s;
  await s.type('capture window stopbox rusure "Sure?"');
  const box = page.locator('.msgbox');
  await box.waitFor();
  assert.match(await box.textContent(), /Sure\?/);
  assert.deepEqual(await box.locator('.boxbutton').allTextContents(), ['OK', 'Cancel']);
  // The desk under it takes no input.
  assert.equal(await page.locator('.cmdline').isDisabled(), true);
  await page.reload();
  await page.locator('.msgbox').waitFor();
  await page.locator('.msgbox .boxbutton', { hasText: 'Cancel' }).click();
  await page.locator('.msgbox').waitFor({ state: 'detached' });
  await s.type('display _rc');
  await s.row('1');
  // Esc answers Cancel, Enter the default button.
  await s.type('capture window stopbox rusure "Again?"');
  await page.locator('.msgbox').waitFor();
  await page.keyboard.press('Enter');
  await page.locator('.msgbox').waitFor({ state: 'detached' });
  await s.type('display "rc=" _rc');
  await s.row('rc=0');
});

sessionTest(test, 'General Preferences: a custom scheme enables the colour buttons, and Cancel puts the old scheme back', async (s) => {
  const { page } = s;
  const bg = () => page.$eval('.panel.results .pane', (p) => getComputedStyle(p).backgroundColor);
  const before = await bg();
  await page.click('#menubar .top:has-text("Prefs")');
  await menuItem(page, 'General Preferences...').click();
  const sheet = page.locator('.panel.dialog');
  await sheet.waitFor();
  const scheme = sheet.locator('select.ctl.combo[data-id="1040"]');
  await scheme.waitFor();
  const colourButton = sheet.locator('.ctl.button[data-id="1021"]');
  assert.equal(await colourButton.isDisabled(), true, 'a standard scheme has no colour buttons');
  const options = await scheme.locator('option').allTextContents();
  const custom = options.indexOf('Custom 1');
  assert.ok(custom >= 0, JSON.stringify(options));
  await scheme.selectOption({ index: custom });
  await until(async () => !(await colourButton.isDisabled()), 'the colour buttons enabled');
  // A scheme chosen in the sheet shows at once; Cancel puts the old one back.
  const standard = options.findIndex((o, i) => i !== custom && !/Custom/.test(o));
  await scheme.selectOption({ index: standard === (await scheme.evaluate((n) => n.selectedIndex)) ? standard + 1 : standard });
  await sheet.locator('.ctl.button', { hasText: 'Cancel' }).click();
  await sheet.waitFor({ state: 'detached' });
  await until(async () => (await bg()) === before, `the old background ${before}`);
});

sessionTest(test, 'the Review and Variables lists show the program\'s rows and answer clicks', async (s) => {
  const { page } = s;
  await s.run('set obs 3');
  await s.run('generate price = 10');
  await s.run('display 7*6');
  const review = page.locator('.panel[data-cls="ZaReview"] .ctl.list');
  await until(async () => {
    const rows = await review.locator('.item').allTextContents();
    return rows.slice(-3).join('|') === 'set obs 3|generate price = 10|display 7*6';
  }, 'the three commands in the Review list');
  // A double click runs one again.
  await review.locator('.item', { hasText: 'display 7*6' }).dblclick();
  await until(async () => (await s.rows()).filter((r) => r.trimEnd() === '42').length >= 2, 'the command run again');
  // A click on a variable inserts its name into the Command line.
  await page.locator('.cmdline').fill('list');
  await page.locator('.cmdline').press('End');
  const name = page.locator('.panel[data-cls="ZaVars"] .dtext', { hasText: /^price/ });
  const at = await name.first().boundingBox();
  await page.mouse.click(at.x + 4, at.y + at.height / 2);
  await until(async () => (await page.inputValue('.cmdline')) === 'list price', 'the name inserted');
});

sessionTest(test, 'the Viewer: links, Back, its Command field, and a release on another link', async (s) => {
  const { page } = s;
  // Help files of the working directory, linked to one another.
  const work = path.join(s.dir, 'work');
  fs.writeFileSync(path.join(work, 'alpha.hlp'), 'Alpha help\n\nSee @beta@ and @gamma@ here.\n');
  fs.writeFileSync(path.join(work, 'beta.hlp'), 'Beta help\n');
  fs.writeFileSync(path.join(work, 'gamma.hlp'), 'Gamma help\n');
  await s.type('display "{help alpha}"');
  const link = page.locator('.panel.results .pane a').last();
  await link.waitFor();
  await link.click();
  const viewer = page.locator('.panel[data-cls="ZantoLkParent"]');
  await viewer.waitFor();
  const title = () => viewer.locator('.caption .title').textContent();
  await until(async () => /alpha/.test(await title()), 'the Viewer titled for alpha');
  const links = viewer.locator('.pane a');
  await until(async () => (await links.count()) >= 2, 'the two links of alpha');
  // A press on one link and a release on another follows nothing.
  const before = await title();
  const a = await links.nth(0).boundingBox(), b = await links.nth(1).boundingBox();
  await page.mouse.move(a.x + 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(b.x + 2, b.y + b.height / 2, { steps: 3 });
  await page.mouse.up();
  await sleep(500);
  assert.equal(await title(), before);
  // A link followed, then Back returns; the title follows.
  await links.nth(0).click();
  await until(async () => /beta/.test(await title()), 'beta shown');
  await viewer.locator('.ctl.button[data-id="0"]').click();
  await until(async () => /alpha/.test(await title()), 'back to alpha');
  // The Command: field runs what is typed in it.
  const field = viewer.locator('.ctl.edit[data-id="201"]');
  await field.fill('search regress');
  await field.press('Enter');
  // The search ran: nothing in this build's index matches "regress", and it
  // says so in a box; the Viewer keeps its page.
  const box = page.locator('.msgbox', { hasText: 'No entries found for search on "regress"' });
  await box.waitFor();
  await box.locator('.boxbutton', { hasText: 'OK' }).click();
  await box.waitFor({ state: 'detached' });
  assert.match(await title(), /alpha/);
  // The right button: the program's context menu at the pointer; a press
  // outside closes it with no choice.
  const pb = await viewer.locator('.pane').boundingBox();
  await page.mouse.click(pb.x + 120, pb.y + 100, { button: 'right' });
  const menu = page.locator('.menupopup.track');
  await menu.waitFor();
  assert.ok((await menu.locator('.item').count()) > 0);
  const mb = await menu.boundingBox();
  // Right-aligned at the pointer, as the program asks.
  assert.ok(Math.abs(mb.x + mb.width - (pb.x + 120)) < 12 && Math.abs(mb.y - (pb.y + 100)) < 12, JSON.stringify([mb, pb]));
  await page.mouse.click(5, 740);
  await menu.waitFor({ state: 'detached' });
});

sessionTest(test, 'the clipboard: a copy reaches the browser, and a paste of two lines inserts the first', async (s) => {
  const { page } = s;
  await s.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: s.origin });
  await s.type('display "copy me"');
  const row = await s.row('copy me');
  // Select the row by dragging over it, then Copy.
  const r = await row.boundingBox();
  await page.mouse.move(r.x + 1, r.y + r.height / 2);
  await page.mouse.down();
  await page.mouse.move(r.x + 200, r.y + r.height / 2, { steps: 3 });
  await page.mouse.up();
  await page.click('#menubar .top:has-text("Edit")');
  await until(async () => !((await menuItem(page, 'Copy').getAttribute('class')) || '').includes('grey'), 'Copy enabled');
  await menuItem(page, 'Copy').click();
  const copied = await until(async () => {
    const t = await page.evaluate(() => navigator.clipboard.readText());
    return t && t.includes('copy me') ? t : null;
  }, 'the browser clipboard holding the row');
  assert.match(copied, /^copy me\s*$/);
  // A paste of two lines into the Command line.
  await page.locator('.cmdline').fill('');
  await page.locator('.cmdline').focus();
  await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.setData('text/plain', 'display 5\ndisplay 6');
    document.querySelector('.cmdline').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  });
  await until(async () => (await page.inputValue('.cmdline')) === 'display 5', 'only the first line pasted');
  // A paste larger than a message may carry: a stop box naming the limit, and nothing changes.
  await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.setData('text/plain', 'x'.repeat(1100000));
    document.querySelector('.cmdline').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  });
  const stop = page.locator('.msgbox', { hasText: '1048576 bytes' });
  await stop.waitFor();
  await stop.locator('.boxbutton').click();
  await stop.waitFor({ state: 'detached' });
  assert.equal(await page.inputValue('.cmdline'), 'display 5');
});

sessionTest(test, 'the Graph window: frames of its client size, the aspect kept when sized, one frame per 100 ms', async (s) => {
  const { page } = s;
  await s.run('set obs 12');
  await s.run('generate x = _n');
  await s.run('generate y = x*x');
  await s.type('graph7 y x');
  const graph = page.locator('.panel[data-cls="ZaGph"]');
  await graph.waitFor();
  const size = async () => page.evaluate(() => {
    const img = document.querySelector('img.graph');
    const p = img.closest('.panel');
    const c = p.querySelector('.client');
    return { w: img.naturalWidth, h: img.naturalHeight, cw: c.offsetWidth, ch: c.offsetHeight };
  });
  const first = await until(async () => { const z = await size(); return z.w > 0 ? z : null; }, 'a frame');
  assert.equal(first.w, first.cw);
  assert.equal(first.h, first.ch);
  // Dragging the right border: the program keeps the graph's aspect.
  const edge = await graph.locator('.edge.e').boundingBox();
  await page.mouse.move(edge.x + 2, edge.y + 40);
  await page.mouse.down();
  await page.mouse.move(edge.x + 2 - 120, edge.y + 40, { steps: 4 });
  await page.mouse.up();
  const second = await until(async () => { const z = await size(); return z.w !== first.w && z.w === z.cw ? z : null; }, 'a frame at the new size');
  assert.ok(Math.abs(second.w / second.h - first.w / first.h) < 0.03, `${first.w}x${first.h} then ${second.w}x${second.h}`);
  // A burst of drawing: no more than one frame per 100 ms.
  const before = await page.evaluate(() => window.zantoGraphFrames.count);
  const t0 = Date.now();
  fs.writeFileSync(path.join(s.dir, 'work', 'burst.do'), 'forvalues i = 1/40 {\n  graph7 y x\n}\n');
  await s.type('do burst.do');
  await sleep(1000);
  const frames = await page.evaluate(() => window.zantoGraphFrames.count) - before;
  const secs = (Date.now() - t0) / 1000;
  assert.ok(frames <= Math.ceil(secs * 10) + 1, `${frames} frames in ${secs}s`);
});
