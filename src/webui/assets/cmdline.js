// The Command line and the --more-- button.  Typing stays local; each change
// goes to the program as text and selection.  Keys the window code handles
// go as keys; its answer comes back with the sequence number of the last
// input it has seen, and older answers are dropped.

import {
  on,
  send,
  place,
  el,
  bytes,
  units,
  isAccelerator,
  acceleratorMessage,
  inactive,
  nextSeq,
  onFocusTarget,
  syncingFocus,
} from './core.js';
import { onPanel, onFocus, frameInfo } from './desk.js';
import { resultsPane } from './textpane.js';

const KEYS = new Set([9, 13, 27, 33, 34, 112, 113, 114, 115, 116, 117, 118, 119, 120]);

export const cmdline = {
  h: 0,
  input: null,
  seq: 0,
  attach(client, edit) {
    if (!this.input) {
      const i = el('input', 'cmdline mono');
      i.spellcheck = false;
      i.autocomplete = 'off';
      i.addEventListener('input', () => this.sendText());
      i.addEventListener('select', () => this.sendText());
      i.addEventListener('keydown', (ev) => this.key(ev));
      // A click into the line gives the program's focus to it.
      i.addEventListener('focus', () => {
        if (!syncingFocus && this.h) send({ t: 'ctl', w: this.h, a: 'focus' }, { hold: false });
      });
      this.input = i;
    }
    this.h = edit.h;
    if (this.input.parentNode !== client) client.append(this.input);
    place(this.input, edit.x, edit.y, edit.cx, edit.cy);
  },
  sendText() {
    const v = this.input.value;
    this.seq = nextSeq();
    send({
      t: 'edit',
      w: this.h,
      text: v,
      s0: bytes(v.slice(0, this.input.selectionStart)),
      s1: bytes(v.slice(0, this.input.selectionEnd)),
      seq: this.seq,
    });
  },
  key(ev) {
    // While --more-- waits, a typed character answers it instead of going
    // into the line.
    if (more.on && ev.key.length === 1 && !ev.ctrlKey && !ev.altKey && !ev.metaKey) {
      ev.preventDefault();
      this.seq = nextSeq();
      send({ t: 'char', w: this.h, ch: ev.key.codePointAt(0), seq: this.seq });
      return;
    }
    const vk = ev.keyCode;
    const shiftScroll = ev.shiftKey && (vk === 33 || vk === 34 || vk === 38 || vk === 40);
    const ctrlKey = (ev.ctrlKey && (vk === 82 || vk === 3 || vk === 19)) || isAccelerator(ev);
    if (!(KEYS.has(vk) || shiftScroll || ctrlKey)) return;
    if (isAccelerator(ev)) {
      ev.preventDefault();
      this.sendText();
      this.seq = nextSeq();
      send({ ...acceleratorMessage(ev, this.h), seq: this.seq });
      return;
    }
    ev.preventDefault();
    this.sendText();
    this.seq = nextSeq();
    send({ t: 'key', w: this.h, vk: vk === 19 ? 3 : vk, shift: ev.shiftKey, ctrl: ev.ctrlKey, seq: this.seq });
  },
  onEdit(m) {
    if (!this.input || m.w !== this.h || m.seq < this.seq) return;
    this.input.value = m.text;
    this.input.setSelectionRange(units(m.text, m.s0), units(m.text, m.s1));
  },
};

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

// ---- The main window's shortcut keys from every window --------------------------------
// A shortcut typed where no view of the program took it (a list, a dialog's
// field, a button, the desk) goes to the window that has the focus, whose
// message loop hands it to the main window's accelerator table.
let focused = 0;
onFocus((h) => {
  focused = h;
});
document.addEventListener('keydown', (ev) => {
  if (ev.defaultPrevented || inactive || !isAccelerator(ev)) return;
  const f = frameInfo();
  const w = focused || (f ? f.h : 0);
  if (!w) return;
  ev.preventDefault();
  send(acceleratorMessage(ev, w));
});
