// The ODBC load dialog on the page, used with the mouse alone: its tab
// control lies under the lists and check boxes of its pages and never takes
// their clicks, and the column list shows every column the program holds
// selected.  The data source is a fresh SQLite file through the SQLite ODBC
// driver, named by the ini files this test writes for the program.
'use strict';

const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { sessionTest, until } = require('./support.js');

const SHORT = { timeout: 5000 };

// The driver manager's files, in a folder of this test's own; the program
// started by the session reads them through the two variables.
const odbc = fs.mkdtempSync(path.join(os.tmpdir(), 'zwb-odbc-'));
after(() => fs.rmSync(odbc, { recursive: true, force: true }));
const driver = (() => {
  try {
    return execFileSync('dpkg', ['-L', 'libsqliteodbc'], { encoding: 'utf8' })
      .split('\n').find((l) => l.endsWith('/libsqlite3odbc.so')) || '';
  } catch (e) { return ''; }
})();
fs.writeFileSync(path.join(odbc, 'odbcinst.ini'), `[SQLite3]\nDriver=${driver}\n`);
fs.writeFileSync(path.join(odbc, 'odbc.ini'), `[d]\nDriver=SQLite3\nDatabase=${path.join(odbc, 'test.db')}\n`);
execFileSync('sqlite3', [path.join(odbc, 'test.db'), 'CREATE TABLE t (a INTEGER, b TEXT, c REAL); INSERT INTO t VALUES (1, \'x\', 1.5);']);
process.env.ODBCSYSINI = odbc;
process.env.ODBCINI = path.join(odbc, 'odbc.ini');

sessionTest(test, 'the ODBC load dialog with the mouse: lists, several columns, the pages\' check boxes', async (s) => {
  assert.ok(driver, 'the SQLite ODBC driver (libsqliteodbc) is installed');
  const { page } = s;
  await s.run('odbcload_dlg');
  const dlg = page.locator('.panel.dialog').filter({ has: page.locator('.caption .title', { hasText: /^odbc load/ }) });
  const list = (id) => dlg.locator(`.ctl.list[data-id="${id}"]`);
  const item = (id, text) => list(id).locator('.item', { hasText: new RegExp(`^${text}$`) });
  await item(1203, 'd').click();
  await item(1205, 't').click(SHORT);
  await item(1207, 'a').click(SHORT);
  await item(1207, 'c').click();
  await until(async () => JSON.stringify(await list(1207).locator('.item.sel').allTextContents()) === '["a","c"]',
    `a and c shown selected (now ${JSON.stringify(await list(1207).locator('.item.sel').allTextContents())})`, 5000);
  // The if/in page: its check box takes the click and enables the range.
  await dlg.locator('.ctl.tabs .tab', { hasText: 'if/in' }).click();
  const range = dlg.locator('.ctl.check[data-id="1213"]');
  await range.click(SHORT);
  await until(() => range.locator('input').isChecked(), 'Obs. in range checked', 5000);
  await until(async () => !(await dlg.locator('.ctl.edit[data-id="1218"]').isDisabled()), 'the first observation field enabled', 5000);
  await range.click();
  await until(async () => !(await range.locator('input').isChecked()), 'Obs. in range unchecked', 5000);
  await dlg.locator('.ctl.tabs .tab', { hasText: 'Main' }).click();
  await dlg.locator('.ctl.button', { hasText: /^OK$/ }).click();
  await dlg.waitFor({ state: 'detached', ...SHORT });
  await until(async () => (await s.rows()).some((r) => r.startsWith('. odbc load a c , table("t") dsn("d")')),
    'the command with the two columns');
});
