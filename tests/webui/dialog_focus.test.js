// A dialog read from a dialog file opens with the focus on its first tab
// stop: keys typed as soon as it shows go into its first field, whatever
// the other fields hold.  The rules are the window code's; this checks where
// the page's keys land.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { sessionTest, until } = require('./support.js');

const DIALOG = [
  'VERSION 8.2', 'POSITION 40 30 300 160', 'OK ok1', 'CANCEL can1',
  'DIALOG main, label("Three fields")', 'BEGIN',
  'EDIT e1 10 10 200 .',
  'EDIT e2 10 40 200 .',
  'EDIT e3 10 70 200 ., default("prefill")',
  'END', ''].join('\n');

sessionTest(test, 'a dialog file\'s dialog opens on its first field', async (s) => {
  const { page } = s;
  fs.writeFileSync(path.join(s.dir, 'work', 'three.dlg'), DIALOG);
  await s.run('_dialog show three');
  const dialog = page.locator('.panel[data-cls="resourceclass"]');
  // The fields' texts from the top down.
  const values = () => dialog.locator('input.ctl.edit').evaluateAll((fs) =>
    fs.map((f) => [f.getBoundingClientRect().top, f.value]).sort((a, b) => a[0] - b[0]).map((v) => v[1]));
  await until(async () => JSON.stringify(await values()) === JSON.stringify(['', '', 'prefill']), 'the three fields');
  await page.keyboard.type('abc');
  await until(async () => (await values()).join('').length === 'abcprefill'.length, 'the three letters typed', 10000);
  assert.deepEqual(await values(), ['abc', '', 'prefill']);
});
