// What the page shows fits what the program laid out: the Results pane
// shows every column of the line size, the Review window its newest
// commands, the Data Editor each value in its own column, the desk the
// page's size; and a page replaced by a newer one shows that it no longer
// works.  One program and one browser serve every test, in order.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { sharedSession, until, sleep } = require('./support.js');

const it = sharedSession(test, before, after);
const SHORT = { timeout: 5000 };

// The Results pane's size in characters as the page draws them: the pitch of
// a row's characters measured in the DOM, the columns that fit the pane.
function resultsColumns(page) {
  return page.evaluate(() => {
    const pane = document.querySelector('.panel.results .pane');
    const row = [...pane.querySelectorAll('.row')].find((r) => r.textContent.trim().length > 5);
    const range = document.createRange();
    range.selectNodeContents(row);
    const pitch = range.getBoundingClientRect().width / row.textContent.length;
    const left = parseFloat(row.style.left) || 0;
    return Math.floor((pane.clientWidth - left) / pitch + 0.05);
  });
}

// The rows of the Results pane whose text runs past its visible right edge.
function cutRows(page) {
  return page.evaluate(() => {
    const pane = document.querySelector('.panel.results .pane');
    const right = pane.getBoundingClientRect().left + pane.clientWidth + 0.5;
    const cut = [];
    for (const row of pane.querySelectorAll('.row')) {
      const text = row.textContent.replace(/[\s\u00a0]+$/, '');
      if (!text) continue;
      const range = document.createRange();
      range.setStart(row, 0);
      // the last visible character's box
      const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
      let last = null;
      for (let n = walker.nextNode(); n; n = walker.nextNode()) if (n.data.trim()) last = n;
      if (!last) continue;
      const end = last.data.replace(/[\s\u00a0]+$/, '').length;
      range.setEnd(last, end);
      if (range.getBoundingClientRect().right > right) cut.push(text);
    }
    return cut;
  });
}

let asked = 0;
async function lineSize(s) {
  const tag = `ls${++asked}=`;
  await s.run(`display "${tag}" c(linesize)`);
  const r = await until(async () => (await s.rows()).find((t) => t.startsWith(tag) && /\d/.test(t)), 'the line size');
  return Number(r.slice(tag.length));
}

it('the Results pane shows every column of the line size, also after narrowing the window', async (s) => {
  const { page } = s;
  // regress's table is longer than a short pane; the pages are not what this
  // test looks at, so no --more-- stops the output.
  await s.run('set more off');
  await s.run('set obs 30');
  await s.run('generate cyl = mod(_n,4)+4');
  await s.run('generate disp = 100+_n*3.5');
  await s.run('generate price = 3000 + 100*cyl + disp*2 + mod(_n*7,11)*50');
  const check = async (what, whole) => {
    const cols = await resultsColumns(page);
    const ls = await lineSize(s);
    assert.equal(ls, cols, `${what}: the line size is the columns the pane shows`);
    // A line as wide as the line size shows whole.
    await s.type(`display "${'='.repeat(ls - 1)}|"`);
    await s.row(`${'='.repeat(ls - 1)}|`);
    assert.deepEqual((await cutRows(page)).filter((t) => t === `${'='.repeat(ls - 1)}|`), [],
      `${what}: a line of ${ls} characters shows whole`);
    await s.run('regress price cyl disp');
    await until(async () => (await s.rows()).some((t) => /_cons /.test(t)), 'the table of regress');
    await sleep(300);
    const cut = await cutRows(page);
    if (whole) assert.deepEqual(cut, [], `${what}: no row of regress runs past the pane`);
    else if (cut.length) {
      // What is still wider is reached by scrolling sideways.
      const reach = await page.evaluate(() => {
        const pane = document.querySelector('.panel.results .pane');
        return pane.scrollWidth > pane.clientWidth && getComputedStyle(pane).overflowX === 'auto';
      });
      assert.ok(reach, `${what}: the pane scrolls sideways to the wider rows`);
    }
  };
  await check('as started', true);
  // Narrowed by its right border: the line size follows.
  const edge = await page.locator('.panel.results .edge.e').boundingBox();
  await page.mouse.move(edge.x + 2, edge.y + 40);
  await page.mouse.down();
  await page.mouse.move(edge.x - 110, edge.y + 40, { steps: 4 });
  await page.mouse.up();
  await until(async () => (await resultsColumns(page)) < 70, 'the narrower pane');
  await check('narrowed', false);
});

it('the Review window shows the newest commands', async (s) => {
  const { page } = s;
  for (let i = 1; i <= 24; ++i) await s.type(`display ${i}`);
  await s.row('. display 24');
  const review = page.locator('.panel[data-cls="ZaReview"] .ctl.list');
  await until(async () => (await review.locator('.item').last().textContent()) === 'display 24', 'the last command listed');
  await sleep(300);
  const seen = await review.evaluate((list) => {
    const box = list.getBoundingClientRect();
    return [...list.querySelectorAll('.item')].filter((d) => {
      const r = d.getBoundingClientRect();
      return r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5;
    }).map((d) => d.textContent);
  });
  assert.equal(seen[seen.length - 1], 'display 24', `the visible items end with the newest (${JSON.stringify(seen)})`);
});

it('the Data Editor draws each value inside its own column', async (s) => {
  const { page } = s;
  await s.run('generate small = 4 + 2*_n');
  await s.run('generate large = 1000*_n + 0.5');
  // What the grid's canvas draws: its texts with their extent, and its
  // vertical rules.
  await page.evaluate(() => {
    const P = CanvasRenderingContext2D.prototype;
    const rec = window.zantoDrawn = { texts: [], rules: [], at: null };
    const grid = (c) => c.canvas.classList.contains('dedit-grid');
    const { fillText, moveTo, lineTo, clearRect, fillRect } = P;
    P.fillRect = function (...a) {
      if (grid(this) && a[0] === 0 && a[1] === 0 && a[2] === this.canvas.width) { rec.texts = []; rec.rules = []; }
      return fillRect.apply(this, a);
    };
    P.fillText = function (t, x, y, ...r) {
      if (grid(this)) rec.texts.push({ t, x, y, w: this.measureText(t).width });
      return fillText.call(this, t, x, y, ...r);
    };
    P.moveTo = function (x, y) { if (grid(this)) rec.at = [x, y]; return moveTo.call(this, x, y); };
    P.lineTo = function (x, y) {
      if (grid(this) && rec.at && rec.at[0] === x && y - rec.at[1] > this.canvas.height / 2) rec.rules.push(x);
      return lineTo.call(this, x, y);
    };
    P.clearRect = clearRect;
  });
  await s.type('edit small large');
  const editor = page.locator('.panel[data-cls="ZantoEd"]');
  await editor.locator('canvas.dedit-grid').waitFor();
  try {
    await checkColumns(page);
  } finally {
    await editor.locator('.capbtn.close').click();
    await editor.waitFor({ state: 'detached' });
  }
});

async function checkColumns(page) {
  const drawn = await until(async () => {
    const d = await page.evaluate(() => window.zantoDrawn);
    return d.texts.some((t) => t.t.trim() === '4000.5') ? d : null;
  }, 'the grid drawn');
  const rules = [...new Set(drawn.rules)].sort((a, b) => a - b);
  const values = drawn.texts.filter((t) => /^\s*\d+(\.\d+)?$/.test(t.t) && t.x > rules[0]);
  assert.ok(values.length >= 8, `the values drawn (${JSON.stringify(drawn.texts)})`);
  for (const v of values) {
    const left = rules.filter((r) => r <= v.x).pop();
    const right = rules.find((r) => r > v.x);
    assert.ok(left !== undefined && right !== undefined && v.x + v.w <= right,
      `"${v.t}" at ${v.x}..${(v.x + v.w).toFixed(1)} lies between the rules ${left} and ${right} (${rules})`);
  }
}

it('the desk follows the page: the frame fills it, windows maximise, the Graph and Viewer windows close with the mouse', async (s) => {
  const { page } = s;
  await page.setViewportSize({ width: 1200, height: 860 });
  // The status bar stands at the page's foot; the desk fills the rest.
  await until(async () => {
    const b = await page.locator('#framestrip .ctl.status').boundingBox();
    return b && Math.abs(b.y + b.height - 860) <= 4;
  }, 'the status bar at the foot of the page', 10000);
  // A maximised Results window fills the desk, and follows the page.
  const results = page.locator('.panel.results');
  await results.locator('.capbtn.max').click(SHORT);
  await until(async () => (await results.boundingBox()).width >= 1196, 'Results maximised to the page\'s width', 10000);
  await page.setViewportSize({ width: 1100, height: 820 });
  await until(async () => Math.abs((await results.boundingBox()).width - 1100) <= 4, 'Results following the page', 10000);
  await results.locator('.capbtn.restore').click(SHORT);
  await until(async () => (await results.boundingBox()).width < 1000, 'Results restored', 10000);

  // A Viewer over the Results window, minimised, leaves its pane clear.
  await page.locator('.ctl.toolbar .tool[data-id="80"]').click();
  const viewer = page.locator('.panel[data-cls="ZantoLkParent"]');
  await viewer.waitFor();
  await viewer.locator('.capbtn.min').click();
  await until(async () => (await viewer.getAttribute('class')).includes('min'), 'the Viewer minimised');
  const cap = await viewer.boundingBox();
  const pane = await page.locator('.panel.results .pane').boundingBox();
  const overlap = cap.x < pane.x + pane.width && pane.x < cap.x + cap.width &&
                  cap.y < pane.y + pane.height && pane.y < cap.y + cap.height;
  assert.ok(!overlap, `the minimised caption ${JSON.stringify(cap)} lies clear of the Results pane ${JSON.stringify(pane)}`);
  await viewer.locator('.capbtn.restore').click();
  await until(async () => !(await viewer.getAttribute('class')).includes('min'), 'the Viewer restored');
  // The Variables window's header strip shows its text.
  assert.match(await page.locator('.panel[data-cls="ZaVars"] .backdrop').textContent(), /Target/);
  // Closed with the mouse.
  await viewer.locator('.capbtn.close').click(SHORT);
  await viewer.waitFor({ state: 'detached' });

  await s.run('generate gx = _n');
  await s.type('graph7 gx gx');
  const graph = page.locator('.panel[data-cls="ZaGph"]');
  await graph.waitFor();
  await graph.locator('.capbtn.close').click(SHORT);
  await graph.waitFor({ state: 'detached' });
});

it('a page replaced by a newer one shows that it is inactive and takes no typing', async (s) => {
  const old = s.page;
  const fresh = await s.newPage();
  await old.waitForSelector('#notice:not(.hidden)');
  // Covered and greyed: a click lands on no window of the old page.
  const box = await old.locator('.cmdline').boundingBox();
  const under = await old.evaluate(([x, y]) => document.elementFromPoint(x, y).id, [box.x + 5, box.y + 5]);
  assert.equal(under, 'inactivecover');
  assert.equal(await old.locator('.cmdline').isDisabled(), true);
  await old.keyboard.type('lost');
  assert.equal(await old.inputValue('.cmdline'), '');
  // The newer page works.
  s.page = fresh;
  await s.run('display "still here"');
  await s.row('still here');
});
