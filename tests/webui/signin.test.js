// Signing the page in: the printed address carries the page's key in its
// fragment, which no server sees; the page keeps it for reloads and sends it
// first on its socket.  A page without it (the cookie alone, which the
// browser also sends to every other port of 127.0.0.1) is refused and says
// how to get back in, and the page that holds the key keeps working.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sessionTest } = require('./support.js');

const HOW = /open the address Zanto printed when it started/;

sessionTest(test, 'the key stays out of every request and the address bar; a reload keeps the page', async (s) => {
  const { page } = s;
  const key = new URL(s.url).hash.slice(1);
  assert.match(key, /^[0-9a-f]{32}$/);
  assert.equal(page.url(), `${s.origin}/`, 'the address bar holds neither the token nor the key');
  for (const u of s.requests) assert.ok(!u.includes(key), u);
  await page.reload();
  await page.waitForSelector('.panel.results .pane .row');
  await s.run('display 6*7');
  await s.row('42');
});

sessionTest(test, 'a page with the cookie but not the key is refused and says how to get back in', async (s) => {
  await s.run('display 6*7');
  await s.row('42');
  // A new tab of the same browser: the cookie, but not the key.
  const other = await s.context.newPage();
  await other.goto(`${s.origin}/`);
  await other.waitForSelector('#notice:not(.hidden)');
  assert.match(await other.textContent('#notice'), HOW);
  await other.close();
  // The page that holds the key is still the page.
  await s.run('display 5*5');
  await s.row('25');
  assert.ok(await s.page.$('#notice.hidden'), 'the page was not replaced');
  // Without the cookie, the server's refusal says the same.
  const resp = await fetch(`${s.origin}/`);
  assert.equal(resp.status, 403);
  assert.match(await resp.text(), HOW);
});
