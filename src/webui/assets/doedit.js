// The Do-file Editor on the page: its own menu bar above the panel's client
// area, the tab width of its text, and the keys its text hands to the
// program.  The text itself is a <textarea> of the controls renderer, and
// the toolbar and status line are controls too; the program holds the text,
// its 30000-byte limit and the selection, and runs every command.

import { on, send, place, el, menuLabel, bytes, units, settled, onSettled } from './core.js';
import { panels } from './desk.js';

const MENU_H = 20;
const view = { w: 0, bar: null, items: [], open: null, sel: null };

function closeMenu() {
  if (view.open) view.open.remove();
  view.open = null;
}

function openMenu(it, button) {
  closeMenu();
  if (!it.items) return;
  // The window sets the states of the items as the menu opens.
  send({ t: 'menu', w: view.w, a: 'open', id: it.sub });
  const box = el('div', 'menupopup doedit-popup');
  for (const sub of it.items) {
    if (sub.sep) {
      box.append(el('div', 'sep'));
      continue;
    }
    const row = el('div', 'item');
    row.append(el('span', 'check', ''), menuLabel(sub.t));
    row.dataset.id = sub.id || '';
    if (sub.grey) row.classList.add('grey');
    row.addEventListener('mouseup', (ev) => {
      if (ev.button !== 0 || row.classList.contains('grey')) return;
      ev.stopPropagation();
      closeMenu();
      send({ t: 'menu', w: view.w, a: 'choose', id: sub.id });
    });
    box.append(row);
  }
  const r = button.getBoundingClientRect();
  box.style.left = `${r.left}px`;
  box.style.top = `${r.bottom}px`;
  box.dataset.sub = it.sub;
  document.body.append(box);
  view.open = box;
}

on('doedit', (m) => {
  if (!m.w) {
    closeMenu();
    if (view.bar) view.bar.remove();
    view.w = 0;
    view.bar = null;
    return;
  }
  const p = panels.get(m.w);
  if (!p) return;
  view.w = m.w;
  view.items = m.items;
  if (!view.bar || view.bar.parentNode !== p.el) {
    if (view.bar) view.bar.remove();
    view.bar = el('div', 'doedit-menubar');
    p.el.append(view.bar);
  }
  place(view.bar, p.w.ix, Math.max(0, p.w.iy - MENU_H), p.w.icx, MENU_H);
  view.bar.replaceChildren(
    ...m.items.map((it) => {
      const b = el('button', 'top');
      b.append(menuLabel(it.t));
      b.addEventListener('mousedown', (ev) => {
        ev.preventDefault();
        ev.stopPropagation();
        if (view.open && view.open.dataset.sub === String(it.sub)) closeMenu();
        else openMenu(it, b);
      });
      return b;
    }),
  );
  // An open menu shows the states the window set on opening it.
  if (view.open) {
    const it = m.items.find((x) => String(x.sub) === view.open.dataset.sub);
    if (it) {
      for (const row of view.open.querySelectorAll('.item')) {
        const sub = it.items.find((x) => String(x.id) === row.dataset.id);
        if (sub) row.classList.toggle('grey', !!sub.grey);
      }
    }
  }
  const text = p.client.querySelector(`textarea[data-h="${m.text}"]`);
  if (text) {
    text.classList.add('doedit-text');
    text.style.tabSize = String(m.tabs || 6);
    view.sel = { text, len: m.len, sel: m.sel };
    showSelection();
  }
});

// The program's selection (Find, Go to Line, Match, ...), when the field
// holds the text it belongs to and all the page's input is answered (before
// keys held meanwhile are typed); each once.
function showSelection() {
  if (!view.sel || !settled()) return;
  const { text, len, sel } = view.sel;
  view.sel = null;
  const v = text.value;
  if (bytes(v) !== len) return;
  const a = units(v, sel[0]),
    b = units(v, sel[1]);
  if (text.selectionStart !== a || text.selectionEnd !== b) text.setSelectionRange(a, b);
}
onSettled(showSelection);

document.addEventListener('mousedown', (ev) => {
  if (view.open && !ev.target.closest('.doedit-popup')) closeMenu();
});

// Keys of the editor's text that the program handles: its accelerators (Ctrl
// with a letter or digit, F3, Alt with an arrow) and Enter, which indents the
// new line when auto-indent is on.  Copy, cut, select all and undo stay the
// browser's; a paste goes through the page's paste.  Keys typed while the
// program's answer is on its way wait in the page's one queue of keys
// (core.js), like every other key of the page.
const LOCAL = new Set(['c', 'x', 'a', 'z', 'v']);
const ARROWS = { ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40 };

// The field's text and selection to the program; the field keeps the
// message's number, so that a state of the program from before it is known
// (controls.js).
function sendText(n, msg) {
  send(msg);
  n.seq = msg.seq;
}

function enter(n) {
  // The field's text goes first, so that the program's is the same; the
  // program's answer is the text with the line break (and any indent).
  n.sent = n.value;
  sendText(n, {
    t: 'edit',
    w: Number(n.dataset.h),
    text: n.value,
    s0: bytes(n.value.slice(0, n.selectionStart)),
    s1: bytes(n.value.slice(0, n.selectionEnd)),
  });
  programKey(n, { vk: 13, shift: false, ctrl: false });
}

// The program's key an event is, or null.
function programKeyOf(ev) {
  const key = ev.key.length === 1 ? ev.key.toLowerCase() : ev.key;
  const ctrlKey = ev.ctrlKey && !ev.altKey && ev.key.length === 1 && !LOCAL.has(key);
  const altArrow = ev.altKey && !ev.ctrlKey && ARROWS[ev.key] !== undefined;
  if (!(ctrlKey || altArrow || ev.key === 'F3')) return null;
  const vk = altArrow ? ARROWS[ev.key] : ev.key.length === 1 ? ev.key.toUpperCase().charCodeAt(0) : ev.keyCode;
  return { vk, shift: ev.shiftKey, ctrl: ev.ctrlKey, alt: altArrow };
}

function programKey(n, k) {
  // The program answers with its text: the field takes it even while it has the focus.
  n.sent = undefined;
  send({ t: 'key', w: Number(n.dataset.h), ...k });
}

const isText = (n) => n instanceof HTMLTextAreaElement && !!n.closest('.panel[data-cls="ZaDoedit"]');

document.addEventListener(
  'keydown',
  (ev) => {
    const n = ev.target;
    if (!isText(n)) return;
    const plain = !ev.ctrlKey && !ev.altKey && !ev.metaKey;
    if (plain && ev.key === 'Enter') {
      ev.preventDefault();
      ev.stopPropagation();
      enter(n);
      return;
    }
    if (plain && ev.key === 'Tab' && !ev.shiftKey) {
      // A tab is text here, typed like any character.
      ev.preventDefault();
      ev.stopPropagation();
      const a = n.selectionStart,
        b = n.selectionEnd;
      n.setRangeText('\t', a, b, 'end');
      n.dispatchEvent(new Event('input'));
      return;
    }
    const pk = programKeyOf(ev);
    if (!pk) return;
    ev.preventDefault();
    ev.stopPropagation();
    programKey(n, pk);
  },
  true,
);

// A paste is the program's (clipboard.js): its answer is the field's text.
document.addEventListener(
  'paste',
  (ev) => {
    if (isText(ev.target)) ev.target.sent = undefined;
  },
  true,
);

// A click or a key that moves the caret in the text tells the program where
// the selection now is (the same text again only moves its selection).
function sendSelection(ev) {
  const n = ev.target;
  if (!isText(n)) return;
  // The release of a key the program handles: its answer sets the selection.
  if (ev.type === 'keyup' && (ev.ctrlKey || ev.altKey || ['Control', 'Alt', 'F3', 'Enter'].includes(ev.key))) return;
  const v = n.value;
  const s0 = bytes(v.slice(0, n.selectionStart)),
    s1 = bytes(v.slice(0, n.selectionEnd));
  if (n.lastSel && n.lastSel[0] === s0 && n.lastSel[1] === s1 && n.lastSel[2] === v) return;
  n.lastSel = [s0, s1, v];
  n.sent = v;
  sendText(n, { t: 'edit', w: Number(n.dataset.h), text: v, s0, s1 });
}
for (const type of ['mouseup', 'keyup', 'select']) document.addEventListener(type, sendSelection, true);
