// The Data Editor on the page: what the controls renderer does not draw of
// it — the grid from the program's drawing list, the label strip the frame
// draws above it, and the grid's scroll bars.  Its seven buttons and
// the cell box are controls (controls.js).  Every rule (what a key does, what
// a click selects, what is stored) runs in the program; this only draws and
// reports input.

import { on, send, place, el, monoFit, onFocusTarget } from './core.js';
import { panels } from './desk.js';

const THUMBTRACK = 5,
  THUMBPOSITION = 4,
  LINEUP = 0,
  LINEDOWN = 1,
  PAGEUP = 2,
  PAGEDOWN = 3;

const rgb = (c) => `#${(c >>> 0).toString(16).padStart(6, '0').slice(-6)}`;
const at = (node, r) => place(node, r[0], r[1], r[2], r[3]);

const view = { m: null, host: null, grid: null, label: null, vbar: null, thumb: null, hbar: null, hthumb: null };

function build(client) {
  view.host = el('div', 'dedit');
  view.label = el('canvas', 'dedit-label');
  view.grid = el('canvas', 'dedit-grid mono');
  view.grid.tabIndex = 0;
  view.vbar = el('div', 'dedit-vbar');
  view.thumb = el('div', 'dedit-thumb');
  view.vbar.append(view.thumb);
  view.hbar = el('div', 'dedit-hbar');
  view.hthumb = el('div', 'dedit-hthumb');
  view.hbar.append(view.hthumb);
  view.host.append(view.label, view.grid, view.vbar, view.hbar);
  // Beneath the controls, so that the buttons and the cell box stay on top.
  client.prepend(view.host);
  wire();
}

function wire() {
  const g = view.grid;
  // The grid's mouse at the pixel, as for any pane the program draws; a move
  // with the left button held drags a selection.
  const mouse = (a) => (ev) => {
    if (!view.m) return;
    const r = g.getBoundingClientRect();
    if (a === 'down') g.focus();
    send({
      t: 'pmouse',
      w: view.m.grid,
      a,
      x: Math.max(0, Math.round(ev.clientX - r.left)),
      y: Math.max(0, Math.round(ev.clientY - r.top)),
      shift: ev.shiftKey,
      left: (ev.buttons & 1) === 1,
    });
    ev.preventDefault();
  };
  g.addEventListener('mousedown', (ev) => {
    if (ev.button === 0) mouse('down')(ev);
    else if (ev.button === 2) mouse('rdown')(ev);
  });
  g.addEventListener('mouseup', (ev) => {
    if (ev.button === 0) mouse('up')(ev);
    else if (ev.button === 2) mouse('rup')(ev);
  });
  g.addEventListener('mousemove', (ev) => {
    if (ev.buttons & 1) mouse('move')(ev);
  });
  g.addEventListener('contextmenu', (ev) => ev.preventDefault());
  g.addEventListener(
    'wheel',
    (ev) => {
      ev.preventDefault();
      if (view.m) send({ t: 'scroll', w: view.m.grid, code: ev.deltaY > 0 ? LINEDOWN : LINEUP, pos: 0 });
    },
    { passive: false },
  );
  // Keys typed on the grid go to the program's focus (core.js), the editor's
  // window or its grid: a printable character starts editing the cell.
  // The thumb: dragged, it tracks; released, it lands (positions 0 to 99).
  view.thumb.addEventListener('mousedown', (ev) => {
    ev.preventDefault();
    const track = view.vbar.getBoundingClientRect();
    const pos = (e) =>
      Math.max(0, Math.min(99, Math.round(((e.clientY - track.top) / Math.max(1, track.height)) * 99)));
    const move = (e) => {
      if (view.m) send({ t: 'scroll', w: view.m.grid, code: THUMBTRACK, pos: pos(e) });
    };
    const up = (e) => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
      if (view.m) send({ t: 'scroll', w: view.m.grid, code: THUMBPOSITION, pos: pos(e) });
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  });
  // The horizontal thumb: positions 1 to the number of columns (the first
  // column shown); a press on the track pages left or right.
  view.hthumb.addEventListener('mousedown', (ev) => {
    ev.preventDefault();
    const track = view.hbar.getBoundingClientRect();
    const max = () => Math.max(1, view.m && view.m.hs ? view.m.hs[1] : 1);
    const pos = (e) =>
      1 +
      Math.max(0, Math.min(max() - 1, Math.round(((e.clientX - track.left) / Math.max(1, track.width)) * (max() - 1))));
    const send1 = (code, e) => {
      if (view.m) send({ t: 'scroll', w: view.m.grid, code, pos: pos(e), h: true });
    };
    const move = (e) => send1(THUMBTRACK, e);
    const up = (e) => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
      send1(THUMBPOSITION, e);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  });
  view.hbar.addEventListener('mousedown', (ev) => {
    if (ev.target !== view.hbar || !view.m) return;
    const t = view.hthumb.getBoundingClientRect();
    send({ t: 'scroll', w: view.m.grid, code: ev.clientX < t.left ? PAGEUP : PAGEDOWN, pos: 0, h: true });
  });
  view.vbar.addEventListener('mousedown', (ev) => {
    if (ev.target !== view.vbar || !view.m) return;
    const t = view.thumb.getBoundingClientRect();
    send({ t: 'scroll', w: view.m.grid, code: ev.clientY < t.top ? PAGEUP : PAGEDOWN, pos: 0 });
  });
}

// A drawing list of fills, lines and texts on a canvas.  Texts are drawn in
// the editor's font with each character as wide as the program counts it, so
// that a value stands where the program placed it, inside its cell.
function draw(canvas, list, w, h, clear, font) {
  canvas.width = Math.max(1, w);
  canvas.height = Math.max(1, h);
  const c = canvas.getContext('2d');
  if (!c) return;
  c.fillStyle = rgb(clear);
  c.fillRect(0, 0, canvas.width, canvas.height);
  c.textBaseline = 'top';
  const family = getComputedStyle(canvas).fontFamily;
  if (font && font[0] > 0 && font[1] > 0) {
    const f = monoFit(font[0], font[1]);
    c.font = `${f.size}px ${family}`;
    c.letterSpacing = `${f.spacing}px`;
  } else c.font = getComputedStyle(canvas).font;
  for (const op of list) {
    if (op[0] === 'f') {
      c.fillStyle = rgb(op[5]);
      c.fillRect(op[1], op[2], op[3] - op[1], op[4] - op[2]);
    } else if (op[0] === 'l') {
      c.strokeStyle = rgb(op[5]);
      c.beginPath();
      c.moveTo(op[1] + 0.5, op[2] + 0.5);
      c.lineTo(op[3] + 0.5, op[4] + 0.5);
      c.stroke();
    } else if (op[0] === 't') {
      c.fillStyle = rgb(op[4]);
      const clip = op[5];
      if (clip) {
        c.save();
        c.beginPath();
        c.rect(clip[0], clip[1], clip[2] - clip[0], clip[3] - clip[1]);
        c.clip();
      }
      c.fillText(op[3], op[1], op[2]);
      if (clip) c.restore();
    }
  }
}

// The editor's window and its grid take their keys on the grid.
onFocusTarget((h) => (view.m && view.grid && (h === view.m.w || h === view.m.grid) ? view.grid : null));

on('dedit', (m) => {
  if (!m.w) {
    if (view.host) view.host.remove();
    view.host = null;
    view.m = null;
    return;
  }
  const p = panels.get(m.w);
  if (!p) return; // the windows message places the panel first
  if (!view.host || view.host.parentNode !== p.client) {
    if (view.host) view.host.remove();
    build(p.client);
  }
  view.m = m;
  view.grid.dataset.h = m.grid;
  // The label strip, the grid and its scroll bar.
  const strip = m.g[1];
  at(view.label, [0, 0, m.g[2], strip]);
  draw(view.label, m.label, m.g[2], strip, 0xc0c0c0, m.font);
  at(view.grid, m.g);
  draw(view.grid, m.ops, m.g[2], m.g[3], 0xffffff, m.font);
  at(view.vbar, [m.g[0] + m.g[2] - 14, m.g[1], 14, m.g[3]]);
  const v = m.v || [0, 99];
  const span = Math.max(1, m.g[3] - 20);
  view.thumb.style.top = `${Math.round((v[0] / Math.max(1, v[1])) * span)}px`;
  at(view.hbar, [m.g[0], m.g[1] + m.g[3] - 14, Math.max(0, m.g[2] - 14), 14]);
  const hs = m.hs || [1, 1];
  const hspan = Math.max(1, m.g[2] - 14 - 40);
  view.hthumb.style.left = `${Math.round(((hs[0] - 1) / Math.max(1, hs[1] - 1)) * hspan)}px`;
  // After Enter, Tab or Esc in the cell box the program gives the keys back
  // to the grid.
  if (m.keys && document.activeElement !== view.grid) view.grid.focus({ preventScroll: true });
});
