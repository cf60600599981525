// The file dialogs on the page: the program lists its folders, the page
// shows them with the filter combo, the name field and folder navigation,
// and the choice types the dialog's command.  Open types `use "<path>",
// clear`; Save As asks on the page before it replaces a file.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { sessionTest, until, sleep } = require('./support.js');

const exactly = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`);
const menuItem = (page, text) => page.locator('.menupopup .item').filter({ has: page.locator('.label', { hasText: exactly(text) }) });

// The Results pane's text with wrapped lines joined (a long path wraps).
async function resultsText(s) {
  return (await s.rows()).map((r) => r.trimEnd().replace(/^> /, '')).join('');
}

async function entries(dlg) {
  return dlg.locator('.fdentry').evaluateAll((ns) => ns.map((n) => n.dataset.name));
}

sessionTest(test, 'the open dialog lists a folder, filters, navigates and types use', async (s) => {
  const { page } = s;
  const work = path.join(s.dir, 'work');
  const folder = path.join(work, 'files');
  fs.mkdirSync(path.join(folder, 'sub'), { recursive: true });
  fs.writeFileSync(path.join(folder, 'notes.txt'), 'not data\n');
  fs.writeFileSync(path.join(folder, '.hidden.dta'), '');
  await s.run('set obs 2');
  await s.run('generate x = 7');
  await s.run('save files/d1.dta');

  await page.click('#menubar .top:has-text("File")');
  await menuItem(page, 'Open...').click();
  const dlg = page.locator('.msgbox.filedlg');
  await dlg.waitFor();
  assert.equal(await dlg.locator('.caption').textContent(), 'Use New Data');
  // It starts in the program's folder; a double click opens a folder.
  await until(async () => (await dlg.locator('.fdfolder').textContent()) === work, 'the working folder shown');
  await dlg.locator('.fdentry[data-name="files"]').dblclick();
  await until(async () => (await dlg.locator('.fdfolder').textContent()) === folder, 'the files folder shown');
  // Folders first, then the files of the filter; dot files are left out.
  assert.deepEqual(await entries(dlg), ['..', 'sub', 'd1.dta']);
  // Another filter lists every file.
  assert.deepEqual(await dlg.locator('.fdfilter option').allTextContents(), ['Zanto Data (*.dta)', 'All Files (*.*)']);
  await dlg.locator('.fdfilter').selectOption({ label: 'All Files (*.*)' });
  await until(async () => JSON.stringify(await entries(dlg)) === JSON.stringify(['..', 'sub', 'd1.dta', 'notes.txt']),
    'every file listed');
  // Up and back; a file that does not exist is refused on the page.
  await dlg.locator('.fdup').click();
  await until(async () => (await dlg.locator('.fdfolder').textContent()) === work, 'up to the working folder');
  await dlg.locator('.fdname').fill('files');
  await dlg.locator('.fdok').click();
  await until(async () => (await dlg.locator('.fdfolder').textContent()) === folder, 'a folder named in the field opened');
  await dlg.locator('.fdname').fill('missing.dta');
  await dlg.locator('.fdok').click();
  await until(async () => /file not found/.test(await dlg.locator('.fdnotetext').textContent()), 'the not-found note');

  // A click on a file puts its name in the field; Open types the command.
  await dlg.locator('.fdentry[data-name="d1.dta"]').click();
  assert.equal(await dlg.locator('.fdname').inputValue(), 'd1.dta');
  await dlg.locator('.fdok').click();
  await dlg.waitFor({ state: 'detached' });
  const typed = `. use "${path.join(folder, 'd1.dta')}", clear`;
  await until(async () => (await resultsText(s)).includes(typed), `the echo ${typed}`);
  await s.run('display x[2]');
  await s.row('7');
});

sessionTest(test, 'Save As asks on the page before replacing, and Cancel types nothing', async (s) => {
  const { page } = s;
  const work = path.join(s.dir, 'work');
  await s.run('set obs 1');
  await s.run('generate y = 1');
  await s.run('save old.dta');

  await page.click('#menubar .top:has-text("File")');
  await menuItem(page, 'Save As...').click();
  const dlg = page.locator('.msgbox.filedlg');
  await dlg.waitFor();
  await dlg.locator('.fdcancel').click();
  await dlg.waitFor({ state: 'detached' });

  await page.click('#menubar .top:has-text("File")');
  await menuItem(page, 'Save As...').click();
  await dlg.waitFor();
  await dlg.locator('.fdname').fill('old.dta');
  await dlg.locator('.fdok').click();
  await until(async () => /already exists/.test(await dlg.locator('.fdnotetext').textContent()), 'the replace question');
  await dlg.locator('.fdyes').click();
  await dlg.waitFor({ state: 'detached' });
  const typed = `. save "${path.join(work, 'old.dta')}", replace`;
  await until(async () => (await resultsText(s)).includes(typed), `the echo ${typed}`);
  // The Cancel typed nothing: the two saves are the typed one and the dialog's.
  const saves = (await s.rows()).filter((r) => r.startsWith('. save '));
  assert.equal(saves.length, 2, JSON.stringify(saves));
  assert.ok(saves[0].startsWith('. save old.dta') && saves[1].startsWith('. save "'), JSON.stringify(saves));
});

sessionTest(test, 'Save As after No to the replace question asks again on Save or Enter', async (s) => {
  const { page } = s;
  const work = path.join(s.dir, 'work');
  await s.run('set obs 1');
  await s.run('generate y = 2');
  await s.run('save twice.dta');
  await page.click('#menubar .top:has-text("File")');
  await menuItem(page, 'Save As...').click();
  const dlg = page.locator('.msgbox.filedlg');
  await dlg.waitFor();
  const question = dlg.locator('.fdnote');
  await dlg.locator('.fdname').fill('twice.dta');
  await dlg.locator('.fdok').click();
  await question.waitFor();
  assert.match(await dlg.locator('.fdnotetext').textContent(), /already exists/);
  // No: the question goes; Enter in the name field asks again.
  await dlg.locator('.fdno').click();
  await question.waitFor({ state: 'hidden' });
  await dlg.locator('.fdname').press('Enter');
  await question.waitFor({ timeout: 5000 });
  // No again; Save asks again; Yes saves.
  await dlg.locator('.fdno').click();
  await question.waitFor({ state: 'hidden' });
  await dlg.locator('.fdok').click();
  await question.waitFor({ timeout: 5000 });
  // No and Enter in one go, which the program often answers together: the
  // page shows what the program holds, the question asked again (a few
  // times, as the two are not always answered together).
  for (let round = 0; round < 6; ++round) {
    await page.evaluate(() => {
      document.querySelector('.msgbox.filedlg .fdno').click();
      const enter = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
      document.querySelector('.msgbox.filedlg .fdname').dispatchEvent(enter);
    });
    await sleep(300);
    await question.waitFor({ timeout: 5000 });
  }
  await dlg.locator('.fdyes').click();
  await dlg.waitFor({ state: 'detached' });
  const typed = `. save "${path.join(work, 'twice.dta')}", replace`;
  await until(async () => (await resultsText(s)).includes(typed), `the echo ${typed}`);
});

// A file name with accented letters, as the file system holds it (UTF-8):
// listed as itself by the open dialog, opened from there, and typed on the
// Command line; a dataset saved under such a name gets that name on the disk.
sessionTest(test, 'a file name with accented letters is listed, opened and typed as itself', async (s) => {
  const { page } = s;
  const work = path.join(s.dir, 'work');
  await s.run('set obs 2');
  await s.run('generate x = 5');
  await s.run('save plain.dta');
  fs.copyFileSync(path.join(work, 'plain.dta'), path.join(work, 'café.dta'));

  await page.click('#menubar .top:has-text("File")');
  await menuItem(page, 'Open...').click();
  const dlg = page.locator('.msgbox.filedlg');
  await dlg.waitFor();
  await until(async () => (await entries(dlg)).includes('café.dta'),
    `café.dta listed (the list: ${JSON.stringify(await entries(dlg))})`, 10000);
  await dlg.locator('.fdentry[data-name="café.dta"]').click();
  assert.equal(await dlg.locator('.fdname').inputValue(), 'café.dta');
  await dlg.locator('.fdok').click();
  await dlg.waitFor({ state: 'detached' });
  const typed = `. use "${path.join(work, 'café.dta')}", clear`;
  await until(async () => (await resultsText(s)).includes(typed), `the echo ${typed}`);
  await s.run('display "opened " x[2]');
  await s.row('opened 5');

  // Typed on the Command line: used, and saved under another such name.
  await s.run('clear');
  await s.run('use "café.dta", clear');
  await s.run('display "typed " x[1]');
  await s.row('typed 5');
  await s.run('save "naïve.dta"');
  assert.ok(fs.existsSync(path.join(work, 'naïve.dta')), `naïve.dta on the disk (${fs.readdirSync(work).join(', ')})`);
  await s.run('dir *.dta');
  await until(async () => (await s.rows()).some((r) => r.includes('naïve.dta')),
    `naïve.dta listed by dir (rows: ${JSON.stringify((await s.rows()).slice(-6))})`, 10000);
});
