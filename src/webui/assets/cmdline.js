// The Command line and the --more-- button.  Its keys go to the program's
// focus (core.js), which types them into the Command window's edit; the
// line shows the program's text and selection once the program has answered
// all the page's input (a printable key may show at once meanwhile).

import {
  on,
  send,
  place,
  el,
  bytes,
  units,
  nextSeq,
  onFocusTarget,
  syncingFocus,
  settled,
  onSettled,
  noteShown,
  onSelection,
  sendSelection,
} from './core.js';
import { onPanel } from './desk.js';
import { resultsPane } from './textpane.js';

export const cmdline = {
  h: 0,
  input: null,
  prog: null, // the program's text and selection
  attach(client, edit) {
    if (!this.input) {
      const i = el('input', 'cmdline mono');
      i.spellcheck = false;
      i.autocomplete = 'off';
      // Text typed without keys (an input method's), a selection made by
      // the mouse or a tool, and a caret the mouse moved go to the program as
      // the line's text and selection; never what the page itself showed
      // (changedByPerson).  A mouse's caret goes only while nothing is on its
      // way, so with the program's text.
      i.addEventListener('input', () => this.sendText());
      onSelection(i, () => this.sendText(true));
      i.addEventListener('select', () => sendSelection(i));
      i.addEventListener('mouseup', () => {
        if (settled()) sendSelection(i);
      });
      // A click into the line gives the program's focus to it.
      i.addEventListener('focus', () => {
        if (!syncingFocus && this.h) send({ t: 'ctl', w: this.h, a: 'focus' });
      });
      this.input = i;
    }
    this.h = edit.h;
    if (this.input.parentNode !== client) client.append(this.input);
    place(this.input, edit.x, edit.y, edit.cx, edit.cy);
  },
  // sel: a selection the person made (the program moves its own only while
  // its text is the one shown); else the text an input method made.
  sendText(sel = false) {
    const v = this.input.value;
    const s0 = bytes(v.slice(0, this.input.selectionStart)),
      s1 = bytes(v.slice(0, this.input.selectionEnd));
    const p = this.prog;
    if (p && p.text === v && p.s0 === s0 && p.s1 === s1) return;
    send({ t: 'edit', w: this.h, text: v, s0, s1, sel, seq: nextSeq() });
  },
  onEdit(m) {
    if (m.w !== this.h) return;
    this.prog = m;
    if (settled()) this.show();
  },
  // The program's text and selection, once it has answered everything.
  show() {
    const m = this.prog;
    if (!this.input || !m) return;
    if (this.input.value !== m.text) this.input.value = m.text;
    const a = units(m.text, m.s0),
      b = units(m.text, m.s1);
    if (this.input.selectionStart !== a || this.input.selectionEnd !== b) this.input.setSelectionRange(a, b);
    noteShown(this.input);
  },
};
onSettled(() => cmdline.show());

onPanel((p, w) => {
  if (w.edit) cmdline.attach(p.client, w.edit);
});
onFocusTarget((h) => (cmdline.input && h === cmdline.h ? cmdline.input : null));
on('edit', (m) => cmdline.onEdit(m));
// Under a modal box the line takes no typing.
on('windows', (m) => {
  if (cmdline.input) cmdline.input.disabled = !!(m.frame && !m.frame.en);
});

// ---- The --more-- wait -----------------------------------------------------------------
// Shown while the program's Clear --more-- button is enabled; a click on it
// is that button's click, and a key in the pane or the Command line answers
// the wait as well.
export const more = {
  on: false,
  w: 0,
  id: 0,
  el: null,
  onMore(m) {
    this.on = m.on;
    this.w = m.w;
    this.id = m.id;
    if (!this.el) {
      const b = el('button', 'more hidden', '--more--');
      b.id = 'more';
      b.title = 'Clear --more--';
      b.addEventListener('mousedown', (ev) => ev.preventDefault());
      b.addEventListener('click', () => {
        if (this.on && this.w) send({ t: 'tool', w: this.w, id: this.id });
      });
      this.el = b;
    }
    const rp = resultsPane();
    const host = rp && rp.el.parentNode ? rp.el.parentNode : document.getElementById('desk');
    if (this.el.parentNode !== host) host.append(this.el);
    this.el.classList.toggle('hidden', !m.on);
    if (rp) rp.el.classList.toggle('waiting', m.on);
  },
};
on('more', (m) => more.onMore(m));
