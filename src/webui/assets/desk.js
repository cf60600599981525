// The desk: each window the program shows is a panel at its rectangle, with
// a caption (dragged to move it) and a corner (dragged to size it); the new
// rectangle goes to the program, which places the panel.  Other views attach
// what a panel holds through onPanel().

import { desk, on, send, place, el } from './core.js';

export const panels = new Map(); // window handle -> panel
const attachers = [];
// Adds fn(panel, entry), called for every panel each time the windows change.
export function onPanel(fn) {
  attachers.push(fn);
}

const CAPTION = 22; // a minimised panel's height: its caption and border
const SC = { minimize: 0xf020, maximize: 0xf030, restore: 0xf120, close: 0xf060 };
let deskTop = 0; // where the desk stands below the menu bar and the toolbar

function captionButton(cls, text, tip, code, p) {
  const b = el('button', `capbtn ${cls}`, text);
  b.title = tip;
  b.addEventListener('pointerdown', (ev) => ev.stopPropagation());
  b.addEventListener('click', () => send({ t: 'syscmd', w: p.w.h, code }));
  return b;
}

function makePanel(w) {
  const p = {
    w,
    el: el('div', 'panel'),
    caption: el('div', 'caption'),
    title: el('span', 'title'),
    client: el('div', 'client'),
    sizer: el('div', 'sizer'),
    right: el('div', 'edge e'),
    bottom: el('div', 'edge s'),
  };
  p.el.dataset.h = w.h;
  p.el.dataset.cls = w.cls;
  p.caption.append(
    p.title,
    captionButton('close', '\u00d7', 'Close', SC.close, p),
    captionButton('max', '\u25a1', 'Maximize', SC.maximize, p),
    captionButton('restore', '\u2750', 'Restore', SC.restore, p),
    captionButton('min', '_', 'Minimize', SC.minimize, p),
  );
  p.el.append(p.caption, p.client, p.right, p.bottom, p.sizer);
  desk.append(p.el);
  // A press on the caption or in the body goes to the program before what
  // the part pressed sends itself: the window comes to the top and takes the
  // focus as the window system gives it (its caption's own handler first).
  // The caption's drag keeps the mouse's later events to itself, so its
  // press is taken as the pointer goes down; the body's as the mouse does
  // (in turn with the keys typed before it), before the part pressed.
  const press = (cap) => (ev) => {
    if (ev.button !== 0) return;
    pressedTop = p.w.h;
    send({ t: 'press', w: p.w.h, cap });
  };
  p.caption.addEventListener('pointerdown', press(true));
  p.client.addEventListener('mousedown', press(false), true);
  dragger(p.caption, p, 0);
  dragger(p.right, p, EDGE.right);
  dragger(p.bottom, p, EDGE.bottom);
  dragger(p.sizer, p, EDGE.corner);
  return p;
}

// The edges a drag may size by, as the program numbers them.
const EDGE = { right: 2, bottom: 6, corner: 8 };
function dragger(handle, p, edge) {
  const sizing = edge !== 0;
  handle.addEventListener('pointerdown', (ev) => {
    // A minimised or maximised window keeps its place.
    if (ev.button !== 0 || p.w.min || p.w.max) return;
    ev.preventDefault();
    // The drag's moves go to the handle alone, not to the panes under it.
    handle.setPointerCapture(ev.pointerId);
    const start = { x: ev.clientX, y: ev.clientY };
    const r0 = { x: p.w.x, y: p.w.y, cx: p.w.cx, cy: p.w.cy };
    const move = (e) => {
      const dx = e.clientX - start.x,
        dy = e.clientY - start.y;
      const r = sizing
        ? {
            x: r0.x,
            y: r0.y,
            cx: Math.max(0, r0.cx + (edge === EDGE.bottom ? 0 : dx)),
            cy: Math.max(0, r0.cy + (edge === EDGE.right ? 0 : dy)),
          }
        : { x: r0.x + dx, y: r0.y + dy, cx: r0.cx, cy: r0.cy };
      place(p.el, r.x, r.y, r.cx, r.cy);
      p.pending = r;
    };
    const up = () => {
      handle.removeEventListener('pointermove', move);
      handle.removeEventListener('pointerup', up);
      handle.removeEventListener('pointercancel', up);
      if (p.pending) {
        send({ t: 'rect', w: p.w.h, ...p.pending, sizing, ...(sizing ? { edge } : {}) });
        p.placed = true;
      }
      p.pending = null;
    };
    handle.addEventListener('pointermove', move);
    handle.addEventListener('pointerup', up);
    handle.addEventListener('pointercancel', up);
  });
}

// The frame is the page: minimised, it shows only a bar to restore it; while
// it is disabled (a modal box is up) the desk takes no input.
const frameBar = el('div', 'hidden');
frameBar.id = 'framebar';
const frameTitle = el('span', 'title');
const frameRestore = el('button', 'restore', 'Restore');
frameBar.append(frameTitle, frameRestore);
document.body.append(frameBar);
let frame = null;
frameRestore.addEventListener('click', () => {
  if (frame) send({ t: 'syscmd', w: frame.h, code: SC.restore });
});
export const frameInfo = () => frame;

function onFrame(f, d) {
  frame = f || null;
  const min = !!(f && f.min);
  frameBar.classList.toggle('hidden', !min);
  frameTitle.textContent = f ? f.title : '';
  desk.classList.toggle('hidden', min);
  document.body.classList.toggle('framedisabled', !!(f && !f.en));
  // The title follows the frame's, also while notify flashes it.
  if (f) document.title = f.title || 'Zanto';
  const bar = document.getElementById('menubar');
  deskTop = (bar ? bar.offsetHeight : 0) + (d ? d.y : 0);
  desk.style.top = `${deskTop}px`;
  // The desk ends where the program's does, above the status bar, so that
  // its scroll bars show when its windows reach beyond it.
  if (d) {
    desk.style.bottom = 'auto';
    desk.style.height = `${Math.max(0, d.cy)}px`;
  }
}
export const deskOffset = () => deskTop;

// Minimised desk windows stand side by side along the desk's bottom edge,
// over no other window's contents.
const MIN_WIDTH = 160;
function minimisedPlaces(list, d) {
  const places = new Map();
  const height = d ? d.cy : desk.clientHeight,
    width = Math.max(MIN_WIDTH, desk.clientWidth);
  const perRow = Math.max(1, Math.floor(width / MIN_WIDTH));
  let i = 0;
  for (const w of list) {
    if (!w.min || !w.cap) continue;
    places.set(w.h, { x: (i % perRow) * MIN_WIDTH, y: height - CAPTION * (1 + Math.floor(i / perRow)) });
    ++i;
  }
  return places;
}

// While a desk window is maximised it fills the desk's view, which does not
// scroll meanwhile (as the platform's desk shows no scroll bars then): its
// caption and buttons stay in sight at any page size.  The desk's scroll
// position comes back with the restore, so that the window returns to the
// place on the page it was restored from.
let maxedScroll = null;
const anyMaximised = (list) => list.some((w) => w.max && !w.min && !w.top);
// Before the panels are placed (so that no window revealed meanwhile moves
// the view that comes back).
function deskMaximising(list) {
  if (!anyMaximised(list) || maxedScroll) return;
  maxedScroll = { left: desk.scrollLeft, top: desk.scrollTop };
  desk.classList.add('maxed');
  desk.scrollTo(0, 0);
}
// After they are placed (so that the desk reaches as far as before).
function deskRestored(list) {
  if (anyMaximised(list) || !maxedScroll) return;
  desk.classList.remove('maxed');
  desk.scrollTo(maxedScroll.left, maxedScroll.top);
  maxedScroll = null;
}

// The stacking of the panels: the program's order, except that the bars of
// minimised desk windows lie over the other desk windows (a maximised one
// too), so that their buttons can always be clicked; the top-level windows
// (dialogs) stay above them.
function stackOrder(list) {
  let lastDesk = 0;
  for (const w of list) if (!w.top) lastDesk = Math.max(lastDesk, w.z);
  return (w) => 10 + (w.min && !w.top ? 2 * lastDesk + 1 : 2 * w.z);
}

on('windows', (m) => {
  const seen = new Set();
  onFrame(m.frame, m.desk);
  const mins = minimisedPlaces(m.list, m.desk);
  const top = focusTop(m);
  const zOf = stackOrder(m.list);
  deskMaximising(m.list);
  for (const w of m.list) {
    seen.add(w.h);
    let p = panels.get(w.h);
    const fresh = !p;
    if (!p) {
      p = makePanel(w);
      panels.set(w.h, p);
    }
    p.w = w;
    p.title.textContent = w.title;
    p.el.classList.toggle('min', !!w.min);
    p.el.classList.toggle('max', !!w.max);
    p.el.classList.toggle('toplevel', !!w.top);
    p.el.classList.toggle('disabled', w.en === false);
    p.el.classList.toggle('bare', !w.cap);
    p.el.classList.toggle('dialog', w.cls === '#32770' || !!w.dlg);
    p.el.classList.toggle('dlgfile', !!w.dlg);
    p.el.classList.toggle('closable', !!w.close);
    // A minimised window shows its caption only.
    const at = mins.get(w.h);
    if (at) place(p.el, at.x, at.y, MIN_WIDTH, CAPTION);
    else place(p.el, w.x, w.y, w.cx, w.min ? CAPTION : w.cy);
    place(p.client, w.ix, w.iy, w.icx, w.icy);
    p.el.style.zIndex = String(zOf(w));
    for (const fn of attachers) fn(p, w);
    // A window that opens, or that takes the focus, is scrolled into the
    // desk's view (the program has placed it inside the desk where it fits);
    // one that took it by a press on its panel is in sight where the person
    // put it, also when the drag that press began took it partly beyond.
    // One the person dragged stays where it was put when it takes the focus
    // again: the desk scrolls only when its caption's start is out of sight.
    const focused = w.h === top && top !== lastFocusTop && top !== pressedTop;
    if (shownBefore && (fresh || focused)) reveal(p, !fresh && p.placed);
  }
  deskRestored(m.list);
  if (top !== lastFocusTop) pressedTop = 0;
  lastFocusTop = top;
  shownBefore = true;
  for (const [h, p] of panels) {
    if (!seen.has(h)) {
      p.el.remove();
      panels.delete(h);
    }
  }
  for (const fn of focusers) fn(m.focus);
});
// The panel holding the program's focus (its element's data-h, or the
// panel's own), and the one that held it at the last message.
function focusTop(m) {
  if (!m.focus) return 0;
  if (panels.has(m.focus)) return m.focus;
  const e = desk.querySelector(`[data-h="${m.focus}"]`);
  const p = e && e.closest('.panel');
  return p ? Number(p.dataset.h) : 0;
}
let lastFocusTop = 0,
  shownBefore = false,
  pressedTop = 0; // the panel last pressed, until the focus comes to it or goes elsewhere
// Scrolls the desk so that the panel shows: whole where it fits, else its
// caption's start (only that with captionOnly).
function reveal(p, captionOnly = false) {
  // (A maximised window's desk keeps its view.)
  if (p.w.min || maxedScroll) return;
  const x = p.w.x,
    y = p.w.y,
    w = Math.min(captionOnly ? CAPTION : p.w.cx, desk.clientWidth),
    h = Math.min(captionOnly ? CAPTION : p.w.cy, desk.clientHeight);
  if (x < desk.scrollLeft) desk.scrollLeft = x;
  else if (x + w > desk.scrollLeft + desk.clientWidth) desk.scrollLeft = x + w - desk.clientWidth;
  if (y < desk.scrollTop) desk.scrollTop = y;
  else if (y + h > desk.scrollTop + desk.clientHeight) desk.scrollTop = y + h - desk.clientHeight;
}
const focusers = [];
// Adds fn(handle), told which window has the focus.
export function onFocus(fn) {
  focusers.push(fn);
}
