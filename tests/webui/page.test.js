// The page of the web view in a real browser: the desk, the Results pane and
// the Command line, --more--, the rows' box rules, the window flags, and the
// connection.  The window code's rules are tested headlessly elsewhere; these
// check the page's wiring.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sessionTest, until, decodePng, sleep } = require('./support.js');

// The colour a row's first run is drawn in, and the scheme's colour of class cN.
async function runColour(row, page) {
  return row.evaluate((d) => {
    const s = d.querySelector('span');
    const cls = [...s.classList].find((c) => /^c[0-7]$/.test(c));
    return { cls, colour: getComputedStyle(s).color,
      scheme: getComputedStyle(s).getPropertyValue(`--${cls}`).trim() };
  });
}
const rgb = (hex) => `rgb(${parseInt(hex.slice(1, 3), 16)}, ${parseInt(hex.slice(3, 5), 16)}, ${parseInt(hex.slice(5, 7), 16)})`;

sessionTest(test, 'the printed address opens the desk and typed commands show in the scheme colours', async (s) => {
  const { page } = s;
  // The token was traded for the cookie: the page stands at / and the address bar holds no token.
  assert.equal(page.url(), `${s.origin}/`);
  const titles = await page.$$eval('.panel .caption .title', (ts) => ts.map((t) => t.textContent));
  assert.ok(titles.some((t) => /Results/.test(t)), JSON.stringify(titles));
  assert.ok(titles.some((t) => /Command/.test(t)), JSON.stringify(titles));

  await s.type('display 2+2');
  const four = await s.row('4');
  const c = await runColour(four);
  assert.equal(c.cls, 'c1', 'the Result colour');
  assert.equal(c.colour, rgb(c.scheme));
  assert.equal(await page.inputValue('.cmdline'), '', 'Enter empties the Command line');

  await s.type('display 2+');
  const rc = await s.row('r(198);');
  assert.ok(await rc.$('a[data-k][data-i]'), 'the return code is a link');
  const err = await rc.evaluate((d) => d.previousElementSibling.querySelector('span').className);
  assert.match(err, /\bc4\b/, 'the message in the Error colour');

  // PgUp recalls the last command into the input.
  await page.locator('.cmdline').press('PageUp');
  await until(async () => (await page.inputValue('.cmdline')) === 'display 2+', 'the recalled command');

  // Every request the page made went to the program's own address.
  assert.ok(s.requests.length >= 3, JSON.stringify(s.requests));
  for (const u of s.requests) {
    const url = new URL(u);
    assert.equal(url.host, `127.0.0.1:${s.port}`, u);
    assert.ok(url.protocol === 'http:' || url.protocol === 'ws:', u);
  }
  // The page runs under the server's policy.
  const resp = await page.request.get(`${s.origin}/`);
  assert.match(resp.headers()['content-security-policy'], /default-src 'self'/);
});

sessionTest(test, 'keys from the Command line complete names, and a dragged border sets the line size', async (s) => {
  const { page } = s;
  await s.run('set obs 1');
  await s.run('generate price = 1');
  const input = page.locator('.cmdline');
  await input.fill('list pri');
  await input.press('Tab');
  await until(async () => (await page.inputValue('.cmdline')).startsWith('list price'), 'Tab completing "price"');
  // F2 runs what its macro holds.
  await s.run('global F2 "display 40+2;"');
  await input.fill('');
  await input.press('F2');
  await s.row('42');

  // Drag the Results window's corner until its pane holds 60 columns: the
  // program sizes the pane and sets the line size from it.
  let asked = 0;
  const linesize = async () => {
    // Each answer tagged, so that the one read is this one.
    const tag = `#${++asked}`;
    await s.type(`display "L=" c(linesize) "${tag}"`);
    return Number(await until(async () => {
      const row = (await s.rows()).find((r) => r.startsWith('L=') && r.trimEnd().endsWith(tag));
      return row ? row.slice(2, -tag.length) : null;
    }, 'the line size'));
  };
  const drag = async (dx) => {
    const box = await page.locator('.panel.results .sizer').boundingBox();
    await page.mouse.move(box.x + 5, box.y + 5);
    await page.mouse.down();
    await page.mouse.move(box.x + 5 + dx, box.y + 5, { steps: 4 });
    await page.mouse.up();
  };
  const results = page.locator('.panel.results');
  const at0 = await results.boundingBox();
  let cols = await linesize();
  let cw = await page.$eval('#measure', (m) => Math.max(1, Math.round(m.getBoundingClientRect().width / 10)));
  for (let i = 0; i < 4 && cols !== 60; ++i) {
    const dx = Math.round((60 - cols) * cw);
    await drag(dx);
    const now = await linesize();
    if (now !== cols && i === 0) cw = Math.max(1, Math.abs(dx / (now - cols)));
    cols = now;
  }
  assert.equal(cols, 60);
  // Sizing kept the window where it stood; dragging its caption moves it by the drag.
  const at1 = await results.boundingBox();
  assert.deepEqual([at1.x, at1.y], [at0.x, at0.y]);
  await page.mouse.move(at1.x + 60, at1.y + 8);
  await page.mouse.down();
  await page.mouse.move(at1.x + 90, at1.y + 28, { steps: 3 });
  await page.mouse.up();
  await until(async () => {
    const b = await results.boundingBox();
    return b.x === at1.x + 30 && b.y === at1.y + 20 && b.width === at1.width;
  }, 'the window moved by the drag');
});

sessionTest(test, 'the --more-- button and keys answer the wait', async (s) => {
  const { page } = s;
  await s.run('set obs 300');
  await s.run('generate x = 1000 + _n');
  assert.equal(await page.isVisible('#more'), false);
  await s.type('list x, noobs clean');
  await page.waitForSelector('#more:not(.hidden)', { timeout: 30000 });
  const shown = async () => Math.max(0, ...(await s.rows()).map((t) => t.trim()).filter((t) => /^\d{4}$/.test(t)).map(Number));
  const first = await shown();
  assert.ok(first > 1000 && first < 1300, String(first));
  await page.click('#more');
  const second = await until(async () => { const n = await shown(); return n > first ? n : 0; }, 'the next page');
  // A character typed in the Command line answers the wait and goes into no line.
  await page.locator('.cmdline').press('Space');
  await until(async () => (await shown()) > second, 'the page after');
  assert.equal(await page.inputValue('.cmdline'), '');
  await page.locator('.cmdline').press('q');
  await s.row('r(1);');
  await page.waitForSelector('#more.hidden', { state: 'attached' });
});

sessionTest(test, 'at line gap 1 a table\'s vertical rule has no gap between rows', async (s) => {
  const { page } = s;
  await s.run('set linegap 1');
  // Four rows of a rule, drawn as box cells.
  await s.type('display "{c TT}" _n "{c |}" _n "{c |}" _n "{c +}" _n "{c |}" _n "{c BT}"');
  await until(async () => (await page.$$('.pane .row .box.U.D')).length >= 4, 'the rule\'s cells');
  const cells = await page.$$eval('.pane .row .box.U.D', (bs) => bs.map((b) => {
    const r = b.getBoundingClientRect();
    return { x: r.left + r.width / 2, top: r.top, bottom: r.bottom };
  }));
  // The rule's last four cells stand in consecutive rows at one x.
  const last = cells.slice(-4);
  const x = Math.round(last[0].x);
  for (const c of last) assert.ok(Math.abs(c.x - last[0].x) < 1, JSON.stringify(cells));
  const top = Math.ceil(last[0].top), bottom = Math.floor(last[3].bottom);
  const png = decodePng(await page.screenshot());
  const bg = png.at(x + 40, top);
  const gaps = [];
  for (let y = top; y < bottom; ++y) {
    // The stroke is one pixel wide; it may fall on either side of the centre.
    const ink = [x - 1, x, x + 1].some((xx) => png.at(xx, y).some((v, k) => Math.abs(v - bg[k]) > 40));
    if (!ink) gaps.push(y);
  }
  assert.deepEqual(gaps, [], `no background pixels in the rule between y=${top} and y=${bottom}`);
});

sessionTest(test, 'window flags: a minimised window shows its caption, and the frame minimises to a bar', async (s) => {
  const { page } = s;
  await s.run('display "still here"');
  const results = page.locator('.panel.results');
  await results.locator('.capbtn.min').click();
  await until(async () => (await results.getAttribute('class')).includes('min'), 'the Results window minimised');
  assert.equal(await page.isVisible('.panel.results .pane'), false);
  const h = (await results.boundingBox()).height;
  assert.ok(h < 40, String(h));
  await results.locator('.capbtn.restore').click();
  await until(async () => !(await results.getAttribute('class')).includes('min'), 'the Results window restored');
  await s.row('still here');

  // The frame is the page: `window manage minimize` leaves a bar that restores it.
  await s.type('window manage minimize');
  await page.waitForSelector('#framebar:not(.hidden)');
  assert.equal(await page.isVisible('#desk'), false);
  await page.click('#framebar .restore');
  await page.waitForSelector('#framebar.hidden', { state: 'attached' });
  await s.run('display "back"');
  await s.row('back');
});

sessionTest(test, 'a second page takes over, and a reload shows the same rows', async (s) => {
  await s.run('display 6*7');
  await s.row('42');
  const second = await s.newPage();
  await s.row('42', second);
  await s.page.waitForSelector('#notice:not(.hidden)');
  assert.match(await s.page.textContent('#notice'), /another page/);
  await second.reload();
  await second.waitForSelector('.panel.results .pane .row');
  await s.row('42', second);
  await s.type('display 1+1', second);
  await s.row('2', second);
  s.page = second;   // the session ends through the page that holds it
});
