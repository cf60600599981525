// The clipboard: a copy made in the program (Copy Text, Copy Table, a Review
// copy) fills the program's clipboard, and the page writes the same text to
// the browser's (with text/html for "HTML Format").  A paste in the page
// carries the browser's text to the program's clipboard before the program
// pastes it; text too large for one message is refused by the program.

import { on, send, messageBytes, inactive, sendSelection } from './core.js';

const CAP = 1024 * 1024; // the most one page message may carry

on('clip', async (m) => {
  try {
    if (m.html && window.ClipboardItem) {
      await navigator.clipboard.write([
        new ClipboardItem({
          'text/plain': new Blob([m.text], { type: 'text/plain' }),
          'text/html': new Blob([m.html], { type: 'text/html' }),
        }),
      ]);
    } else {
      await navigator.clipboard.writeText(m.text);
    }
  } catch (e) {
    // The browser refused (no permission): the program's clipboard still holds it.
  }
});

// A paste goes to the program's focus in its turn among the keys: the
// program puts the text on its clipboard and pastes it there.
document.addEventListener('paste', (ev) => {
  if (inactive || document.querySelector('#requests:not(.hidden) > *, .menupopup')) return;
  ev.preventDefault();
  sendSelection(ev.target);
  const text = ev.clipboardData ? ev.clipboardData.getData('text/plain') : '';
  const msg = { t: 'paste', text };
  if (messageBytes(msg) > CAP - 64) send({ t: 'paste', over: messageBytes(msg) });
  else send(msg);
});
