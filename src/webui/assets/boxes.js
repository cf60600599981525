// The program's modal requests: message boxes as overlays (an icon by kind,
// its buttons, the default button on Enter, Esc as Cancel), popup menus, and
// the colour and font dialogs.  Each stays until answered, so a page opened
// later shows it again.

import { on, send, el } from './core.js';
import { trackPopup } from './menus.js';
import { fileDialog } from './filedlg.js';

const layer = el('div', 'requests hidden');
layer.id = 'requests';
document.body.append(layer);
const shown = new Map(); // request id -> node
// Popup menus answered on the page, until the program's list no longer
// holds them: closed at once, so that the overlay takes no click but the
// one that closed the menu, and not shown again meanwhile.
const closedMenus = new Set();

const ICONS = { stop: '\u00d7', question: '?', exclamation: '!', information: 'i' };
const IDCANCEL = 2,
  IDOK = 1;
const FILE_KINDS = new Set(['open', 'save', 'print', 'folder']);

function answer(id, code, extra = {}) {
  send({ t: 'answer', w: id, code, ...extra });
}

function msgbox(r) {
  const box = el('div', 'msgbox');
  box.setAttribute('role', 'alertdialog');
  const cap = el('div', 'caption', r.caption);
  const body = el('div', 'body');
  if (r.icon) body.append(el('div', `icon ${r.icon}`, ICONS[r.icon]));
  const text = el('div', 'text');
  for (const line of r.text.split(/\r?\n/)) text.append(el('div', '', line || '\u00a0'));
  body.append(text);
  const buttons = el('div', 'buttons');
  let def = null;
  for (const [id, label] of r.buttons) {
    const b = el('button', 'boxbutton', label.replace('&', ''));
    b.dataset.id = id;
    b.addEventListener('click', () => answer(r.id, id));
    if (id === r.def) {
      b.classList.add('def');
      def = b;
    }
    buttons.append(b);
  }
  box.append(cap, body, buttons);
  box.tabIndex = -1;
  box.addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter') {
      ev.preventDefault();
      answer(r.id, r.def);
    } else if (ev.key === 'Escape') {
      ev.preventDefault();
      const ids = r.buttons.map((b) => b[0]);
      if (ids.includes(IDCANCEL)) answer(r.id, IDCANCEL);
      else if (ids.length === 1 && ids[0] === IDOK) answer(r.id, IDOK);
    }
  });
  setTimeout(() => (def || box).focus(), 0);
  return box;
}

function colourDialog(r) {
  const box = el('div', 'msgbox colourdlg');
  const hex = (v) => `#${v.toString(16).padStart(6, '0')}`;
  const input = el('input');
  input.type = 'color';
  input.value = hex(r.rgb || 0);
  const customs = el('div', 'customs');
  (r.custom || []).forEach((c) => {
    const s = el('button', 'swatch');
    s.style.background = hex(c);
    s.addEventListener('click', () => {
      input.value = hex(c);
    });
    customs.append(s);
  });
  const ok = el('button', 'boxbutton def', 'OK'),
    cancel = el('button', 'boxbutton', 'Cancel');
  ok.addEventListener('click', () => answer(r.id, 1, { rgb: parseInt(input.value.slice(1), 16) }));
  cancel.addEventListener('click', () => answer(r.id, 0));
  const buttons = el('div', 'buttons');
  buttons.append(ok, cancel);
  box.append(el('div', 'caption', 'Color'), input, customs, buttons);
  return box;
}

const MONO = ['DejaVu Sans Mono', 'Liberation Mono', 'Courier New', 'monospace'];
function fontDialog(r) {
  const box = el('div', 'msgbox fontdlg');
  const face = el('select');
  for (const f of MONO.concat(r.face && !MONO.includes(r.face) ? [r.face] : [])) {
    const o = el('option', '', f);
    o.value = f;
    face.append(o);
  }
  face.value = r.face && [...face.options].some((o) => o.value === r.face) ? r.face : MONO[0];
  const size = el('input');
  size.type = 'number';
  size.min = 6;
  size.max = 72;
  size.value = r.size || 10;
  const ok = el('button', 'boxbutton def', 'OK'),
    cancel = el('button', 'boxbutton', 'Cancel');
  ok.addEventListener('click', () =>
    answer(r.id, 1, { text: face.value, size: Math.max(1, Math.min(400, Number(size.value) || 10)) }),
  );
  cancel.addEventListener('click', () => answer(r.id, 0));
  const buttons = el('div', 'buttons');
  buttons.append(ok, cancel);
  box.append(el('div', 'caption', 'Font'), face, size, buttons);
  return box;
}

// A popup menu's answer (0: closed without a choice): the menu goes at once.
function closeMenu(id, code) {
  if (closedMenus.has(id)) return;
  answer(id, code);
  closedMenus.add(id);
  const n = shown.get(id);
  if (n) n.remove();
  shown.delete(id);
  layer.classList.toggle('hidden', shown.size === 0);
}

on('requests', (m) => {
  const live = new Set(m.list.map((r) => r.id));
  for (const [id, n] of shown)
    if (!live.has(id)) {
      n.remove();
      shown.delete(id);
    }
  for (const id of closedMenus) if (!live.has(id)) closedMenus.delete(id);
  // Shown before the boxes are made, so that a menu can measure itself.
  if (m.list.some((r) => !closedMenus.has(r.id))) layer.classList.remove('hidden');
  for (const r of m.list) {
    if (closedMenus.has(r.id)) continue;
    if (shown.has(r.id)) {
      const n = shown.get(r.id);
      if (n.update) n.update(r); // a file dialog's folder, listing or note changed
      continue;
    }
    let n;
    if (r.kind === 'menu') n = trackPopup(r, layer, (code) => closeMenu(r.id, code));
    else if (FILE_KINDS.has(r.kind)) n = fileDialog(r);
    else if (r.kind === 'colour') n = colourDialog(r);
    else if (r.kind === 'font') n = fontDialog(r);
    else n = msgbox(r);
    n.dataset.request = r.id;
    n.dataset.kind = r.kind;
    if (n.parentNode !== layer) layer.append(n);
    shown.set(r.id, n);
  }
  layer.classList.toggle('hidden', shown.size === 0);
});

// A press outside a tracked popup menu, or Escape, closes it without a
// choice (the keys of the page's own popup menus are the page's).
const openMenus = () => [...shown].filter(([, n]) => n.dataset.kind === 'menu').map(([id]) => id);
layer.addEventListener('mousedown', (ev) => {
  if (ev.target !== layer) return;
  for (const id of openMenus()) closeMenu(id, 0);
});
document.addEventListener(
  'keydown',
  (ev) => {
    if (!ev.isTrusted || ev.key !== 'Escape') return;
    const menus = openMenus();
    if (!menus.length) return;
    ev.preventDefault();
    ev.stopPropagation();
    closeMenu(menus[menus.length - 1], 0);
  },
  true,
);
