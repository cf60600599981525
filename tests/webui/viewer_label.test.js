// The Viewer's "Command:" label, which the Viewer draws on itself, is drawn
// in the dialog font at the size of its buttons' texts, and whole: it ends
// before the command field begins.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sessionTest, until } = require('./support.js');

// The size a text is drawn at: its font's size times the vertical scale the
// page may have given it to fit its box.
function drawnSize(e) {
  const cs = getComputedStyle(e);
  const scale = cs.transform && cs.transform !== 'none' ? new DOMMatrix(cs.transform).d : 1;
  return { size: parseFloat(cs.fontSize) * scale, family: cs.fontFamily, right: e.getBoundingClientRect().right };
}

sessionTest(test, 'the Viewer\'s "Command:" label is drawn as large as its buttons\' texts, and whole', async (s) => {
  const { page } = s;
  await page.locator('.ctl.toolbar .tool[data-id="80"]').click();
  const viewer = page.locator('.panel[data-cls="ZantoLkParent"]');
  const label = viewer.locator('.ctl.backdrop .dtext', { hasText: /^Command:$/ });
  await label.waitFor();
  const button = viewer.locator('.ctl.button').first();
  await button.waitFor();
  const field = viewer.locator('.ctl.edit[data-id="201"]');
  await field.waitFor();
  const l = await label.evaluate(drawnSize);
  const b = await button.evaluate(drawnSize);
  assert.ok(Math.abs(l.size - b.size) < 0.5, `the label at ${l.size}px, the buttons' texts at ${b.size}px`);
  assert.equal(l.family, b.family, 'the same face');
  const f = await field.boundingBox();
  assert.ok(l.right <= f.x + 0.5, `the label ends at ${l.right}, the field begins at ${f.x}`);
});
