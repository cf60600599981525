// The Do-file Editor on the page: its own menu bar above the panel's client
// area, the tab width of its text, and the keys its text hands to the
// program.  The text itself is a <textarea> of the controls renderer, and
// the toolbar and status line are controls too; the program holds the text,
// its 30000-byte limit and the selection, and runs every command.

import { on, send, place, el, menuLabel, bytes, units } from './core.js';
import { panels } from './desk.js';

const MENU_H = 20;
const view = { w: 0, bar: null, items: [], open: null };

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
    if (sub.sep) { box.append(el('div', 'sep')); continue; }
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
  view.bar.replaceChildren(...m.items.map((it) => {
    const b = el('button', 'top');
    b.append(menuLabel(it.t));
    b.addEventListener('mousedown', (ev) => {
      ev.preventDefault();
      ev.stopPropagation();
      if (view.open && view.open.dataset.sub === String(it.sub)) closeMenu();
      else openMenu(it, b);
    });
    return b;
  }));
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
    // The program's selection (Find, Go to Line, Match, ...), when the field
    // holds the text it belongs to and nothing typed is on its way.
    const v = text.value;
    if (!text.held && bytes(v) === m.len) {
      const a = units(v, m.sel[0]), b = units(v, m.sel[1]);
      if (text.selectionStart !== a || text.selectionEnd !== b) text.setSelectionRange(a, b);
    }
  }
});

document.addEventListener('mousedown', (ev) => {
  if (view.open && !ev.target.closest('.doedit-popup')) closeMenu();
});

// Keys of the editor's text that the program handles: its accelerators (Ctrl
// with a letter or digit, F3, Alt with an arrow) and Enter, which indents the
// new line when auto-indent is on.  Copy, cut, select all and undo stay the
// browser's; a paste goes through the page's paste.  While the program's
// answer to Enter is on its way, characters typed are held and typed after
// it, so that none is lost and none lands before the line break.
const LOCAL = new Set(['c', 'x', 'a', 'z', 'v']);
const ARROWS = { ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40 };
const HOLD_MS = 2000;

function replay(n, keys) {
  for (let i = 0; i < keys.length; ++i) {
    const k = keys[i];
    if (k === 'Enter') { enter(n, keys.slice(i + 1)); return; }
    if (typeof k === 'object') {
      // A key for the program, after the text typed before it.
      n.dispatchEvent(new Event('input'));
      programKey(n, k);
      continue;
    }
    const a = n.selectionStart, b = n.selectionEnd;
    if (k === 'Backspace') {
      if (a === b && a > 0) n.setRangeText('', a - 1, a, 'end');
      else n.setRangeText('', a, b, 'end');
    } else {
      n.setRangeText(k === 'Tab' ? '\t' : k, a, b, 'end');
    }
  }
  if (keys.length) n.dispatchEvent(new Event('input'));
}

function enter(n, held = []) {
  // The program's answer: the text before the caret, the line break, then
  // (after any indent) the rest.  Older answers may arrive first.
  const head = n.value.slice(0, n.selectionStart) + '\n';
  const tail = n.value.slice(n.selectionEnd);
  const answered = () => n.value.startsWith(head) && n.value.endsWith(tail) && n.value.length >= head.length + tail.length;
  // The field's text goes first, so that the program's is the same.
  n.sent = n.value;
  send({ t: 'edit', w: Number(n.dataset.h), text: n.value, s0: bytes(n.value.slice(0, n.selectionStart)),
         s1: bytes(n.value.slice(0, n.selectionEnd)) });
  n.sent = undefined;
  n.held = held;
  send({ t: 'key', w: Number(n.dataset.h), vk: 13, shift: false, ctrl: false });
  const t0 = Date.now();
  const wait = () => {
    if (!answered() && Date.now() - t0 < HOLD_MS) { setTimeout(wait, 10); return; }
    const keys = n.held;
    n.held = null;
    replay(n, keys);
  };
  setTimeout(wait, 10);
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

document.addEventListener('keydown', (ev) => {
  const n = ev.target;
  if (!(n instanceof HTMLTextAreaElement) || !n.closest('.panel[data-cls="ZaDoedit"]')) return;
  const plain = !ev.ctrlKey && !ev.altKey && !ev.metaKey;
  const pk = programKeyOf(ev);
  if (n.held) {
    if (pk || (plain && (ev.key.length === 1 || ev.key === 'Enter' || ev.key === 'Backspace' || ev.key === 'Tab'))) {
      ev.preventDefault();
      ev.stopPropagation();
      n.held.push(pk || ev.key);
    }
    return;
  }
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
    replay(n, ['Tab']);
    return;
  }
  if (!pk) return;
  ev.preventDefault();
  ev.stopPropagation();
  programKey(n, pk);
}, true);

// Text that arrives without a key (an input method, a drop) is held as well.
document.addEventListener('beforeinput', (ev) => {
  const n = ev.target;
  if (!(n instanceof HTMLTextAreaElement) || !n.held) return;
  ev.preventDefault();
  if (ev.inputType === 'insertLineBreak' || ev.inputType === 'insertParagraph') n.held.push('Enter');
  else if (ev.data) for (const ch of ev.data) n.held.push(ch === '\t' ? 'Tab' : ch === '\n' ? 'Enter' : ch);
}, true);

// A click or a key that moves the caret in the text tells the program where
// the selection now is (the same text again only moves its selection).
function sendSelection(ev) {
  const n = ev.target;
  if (!(n instanceof HTMLTextAreaElement) || !n.closest('.panel[data-cls="ZaDoedit"]') || n.held) return;
  // The release of a key the program handles: its answer sets the selection.
  if (ev.type === 'keyup' && (ev.ctrlKey || ev.altKey || ['Control', 'Alt', 'F3', 'Enter'].includes(ev.key))) return;
  const v = n.value;
  const s0 = bytes(v.slice(0, n.selectionStart)), s1 = bytes(v.slice(0, n.selectionEnd));
  if (n.lastSel && n.lastSel[0] === s0 && n.lastSel[1] === s1 && n.lastSel[2] === v) return;
  n.lastSel = [s0, s1, v];
  n.sent = v;
  send({ t: 'edit', w: Number(n.dataset.h), text: v, s0, s1 });
}
for (const type of ['mouseup', 'keyup', 'select']) document.addEventListener(type, sendSelection, true);
