// The Do-file Editor on the page: its own menu bar above the panel's client
// area and the tab width of its text.  The text itself is a <textarea> of
// the controls renderer, and the toolbar and status line are controls too;
// its keys go to the program's focus like every key (core.js); the program
// holds the text, its 30000-byte limit and the selection, and runs every
// command.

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
