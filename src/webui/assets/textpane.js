// The text panes (the Results window and every Viewer): the rows the program
// sends, each a <div> of styled runs, links and box-drawing cells, with the
// pane's scroll bar.  The program owns the top line, the selection and the
// links; the page reports wheel, scroll bar, keys and the mouse at (row,
// column).

import { on, send, place, el, monoFit, onFocusTarget } from './core.js';
import { onPanel } from './desk.js';

const BOX = {
  1: 'L R D',
  2: 'L R U',
  3: 'U D R',
  4: 'U D L',
  5: 'U L',
  6: 'U R',
  7: 'D L',
  8: 'D R',
  45: 'L R',
  43: 'U D L R',
  124: 'U D',
};
const SB = { pageUp: 2, pageDown: 3, position: 4, track: 5 };

export const panes = new Map(); // pane handle -> TextPane

class TextPane {
  constructor(h) {
    this.h = h;
    this.rows = [];
    this.lh = 16;
    this.el = el('div', 'pane mono');
    this.el.dataset.h = h;
    this.el.tabIndex = 0;
    this.el.addEventListener(
      'wheel',
      (ev) => {
        // A sideways wheel scrolls a line wider than the pane; the rest are the program's.
        if (Math.abs(ev.deltaX) > Math.abs(ev.deltaY)) return;
        ev.preventDefault();
        send({ t: 'wheel', w: this.h, delta: ev.deltaY > 0 ? -120 : 120 });
      },
      { passive: false },
    );
    const mouse = (a) => (ev) => {
      if (a !== 'move' && ev.button === 2) return;
      const r = this.el.getBoundingClientRect();
      const row = Math.max(0, Math.floor((ev.clientY - r.top) / this.lh));
      const col = Math.max(0, Math.floor((ev.clientX - r.left + this.el.scrollLeft - this.lm) / this.cw));
      if (a === 'move' && !(ev.buttons & 1)) return;
      if (ev.button === 1) ev.preventDefault(); // no autoscroll on a middle press
      send({
        t: 'mouse',
        w: this.h,
        a,
        row,
        col,
        shift: ev.shiftKey,
        left: (ev.buttons & 1) !== 0,
        middle: a !== 'move' && ev.button === 1,
      });
    };
    this.el.addEventListener('mousedown', mouse('down'));
    this.el.addEventListener('mousemove', mouse('move'));
    this.el.addEventListener('mouseup', mouse('up'));
    // The right button: the program's context menu, at the pixel.
    this.el.addEventListener('contextmenu', (ev) => {
      ev.preventDefault();
      const r = this.el.getBoundingClientRect();
      const at = { x: Math.round(ev.clientX - r.left), y: Math.round(ev.clientY - r.top) };
      // The pointer's place first: the menu opens where the program last saw it.
      send({ t: 'pmouse', w: this.h, a: 'move', ...at });
      send({ t: 'pmouse', w: this.h, a: 'rdown', ...at });
      send({ t: 'pmouse', w: this.h, a: 'rup', ...at });
    });
    // Links are the program's: the browser follows none.
    this.el.addEventListener('click', (ev) => ev.preventDefault());
    this.el.addEventListener('auxclick', (ev) => ev.preventDefault());
    // A key typed in the pane (a --more-- wait, say) goes to the program's
    // focus like every key (core.js), with Alt as a system key.
    this.scroll = new ScrollBar(this);
    this.hscroll = new SideBar(this);
    this.el.addEventListener('scroll', () => this.hscroll.show());
    this.data = []; // the rows as the program sent them
    this.sel = null;
    this.lm = 0;
    this.cw = 8;
    this.font = '';
  }

  // Characters are drawn exactly as wide as the program counts them, so that
  // the columns it lays out (its line size among them) are the columns shown.
  fitFont(height, pitch) {
    const key = `${height}/${pitch}`;
    if (key === this.font || !(height > 0) || !(pitch > 0)) return;
    this.font = key;
    const f = monoFit(height, pitch);
    this.el.style.fontSize = `${f.size}px`;
    this.el.style.letterSpacing = `${f.spacing}px`;
  }

  attach(client, pane) {
    if (this.el.parentNode !== client) client.append(this.el);
    // The text beside the scroll bar, not under it.
    place(this.el, pane.x, pane.y, Math.min(pane.cx, pane.icx ?? pane.cx), pane.cy);
    this.scroll.attach(client, pane);
    this.hscroll.attach(client, pane);
  }

  onScheme(s) {
    s.styles.forEach((st, i) => this.el.style.setProperty(`--c${i}`, st.c));
    this.el.style.setProperty('--bg', s.bg);
  }

  onRows(m) {
    const [total, , lines, sel, lh, cw, lm, tm] = m.info;
    this.lh = lh;
    this.lm = lm;
    this.cw = Math.max(1, cw);
    this.fitFont(m.info[9] || lh, this.cw);
    // The program's selection changed (a drag, Find Next): every row shown
    // again with it, as the rows themselves may not have changed.
    const selKey = JSON.stringify(sel);
    const reselect = selKey !== this.selKey;
    this.selKey = selKey;
    // Whole rows leave at the top; the rest keep their elements.
    for (const d of this.rows.splice(0, m.shift)) d.remove();
    this.data.splice(0, m.shift);
    while (this.rows.length > m.n) {
      this.rows.pop().remove();
      this.data.pop();
    }
    for (let i = 0; i < m.rows.length; i++) this.data[m.from + i] = m.rows[i];
    const from = reselect ? 0 : m.from;
    for (let at = from; at < this.data.length && at < m.n; at++) {
      if (!reselect && at >= m.from + m.rows.length) break;
      const d = renderRow(this.data[at], at + m.top, sel);
      if (at < this.rows.length) {
        this.rows[at].replaceWith(d);
        this.rows[at] = d;
      } else {
        this.el.append(d);
        this.rows.push(d);
      }
    }
    this.rows.forEach((d, i) => {
      d.style.top = `${tm + i * lh}px`;
      d.style.height = `${lh}px`;
      d.style.lineHeight = `${lh}px`;
      d.style.left = `${lm}px`;
    });
    this.scroll.show(m.top, total, lines, m.info[8] || 0);
    this.hscroll.show();
  }
}

// A pane's sideways scroll bar: shown while a line is wider than the pane
// (a line size above its columns); the page scrolls the pane itself.
class SideBar {
  constructor(pane) {
    this.pane = pane;
    this.el = el('div', 'hscroll hidden');
    this.thumb = el('div', 'thumb');
    this.el.append(this.thumb);
    this.el.addEventListener('mousedown', (ev) => this.down(ev));
  }
  attach(client, pane) {
    if (this.el.parentNode !== client) client.append(this.el);
    const w = Math.min(pane.cx, pane.icx ?? pane.cx);
    place(this.el, pane.x, pane.y + pane.cy - SIDEBAR, w, SIDEBAR);
    this.show();
  }
  show() {
    const p = this.pane.el,
      over = p.scrollWidth - p.clientWidth;
    this.el.classList.toggle('hidden', over <= 0);
    if (over <= 0) return;
    const w = this.el.clientWidth,
      tw = Math.max(16, Math.round((w * p.clientWidth) / p.scrollWidth));
    this.thumb.style.width = `${tw}px`;
    this.thumb.style.left = `${Math.round(((w - tw) * p.scrollLeft) / over)}px`;
  }
  down(ev) {
    ev.preventDefault();
    const p = this.pane.el,
      tr = this.thumb.getBoundingClientRect();
    const over = () => p.scrollWidth - p.clientWidth,
      room = () => this.el.clientWidth - tr.width;
    if (ev.target !== this.thumb) {
      p.scrollLeft += (ev.clientX < tr.left ? -1 : 1) * p.clientWidth;
      return;
    }
    const x0 = ev.clientX,
      left0 = tr.left - this.el.getBoundingClientRect().left;
    const move = (e) => {
      const x = Math.max(0, Math.min(room(), left0 + e.clientX - x0));
      p.scrollLeft = room() > 0 ? Math.round((over() * x) / room()) : 0;
    };
    const up = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  }
}
const SIDEBAR = 12;

// A pane's scroll bar: the thumb shows the rows from first to total; a drag
// sends the thumb's line, a click beside it a page.  The program moves the rows.
class ScrollBar {
  constructor(pane) {
    this.pane = pane;
    this.el = el('div', 'vscroll');
    this.thumb = el('div', 'thumb');
    this.el.append(this.thumb);
    this.el.addEventListener('mousedown', (ev) => this.down(ev));
    this.state = { top: 0, total: 0, lines: 0, first: 0 };
    this.drag = null;
  }
  attach(client, pane) {
    if (this.el.parentNode !== client) client.append(this.el);
    const w = Math.max(0, pane.cx - (pane.icx ?? pane.cx));
    place(this.el, pane.x + pane.cx - w, pane.y, w, pane.cy);
    this.el.classList.toggle('hidden', w === 0);
  }
  range() {
    return Math.max(0, this.state.total - this.state.first - this.state.lines);
  }
  show(top, total, lines, first) {
    this.state = { top, total, lines, first };
    if (this.drag) return;
    const h = this.el.clientHeight,
      all = Math.max(1, total - first);
    const th = Math.max(12, Math.min(h, Math.round(h * Math.min(1, lines / all))));
    const r = this.range();
    const y = r > 0 ? Math.round(((h - th) * (top - first)) / r) : 0;
    this.thumb.style.top = `${y}px`;
    this.thumb.style.height = `${th}px`;
  }
  send(code, pos = 0) {
    send({ t: 'scroll', w: this.pane.h, code, pos: Math.max(0, Math.min(0xffff, pos)) });
  }
  down(ev) {
    ev.preventDefault();
    const tr = this.thumb.getBoundingClientRect();
    if (ev.target !== this.thumb) {
      this.send(ev.clientY < tr.top ? SB.pageUp : SB.pageDown);
      return;
    }
    const h = this.el.clientHeight - tr.height;
    this.drag = { y0: ev.clientY, t0: tr.top - this.el.getBoundingClientRect().top, pos: -1 };
    const at = (e) => {
      const y = Math.max(0, Math.min(h, this.drag.t0 + e.clientY - this.drag.y0));
      this.thumb.style.top = `${y}px`;
      return h > 0 ? Math.round((this.range() * y) / h) : 0;
    };
    const move = (e) => {
      const pos = at(e);
      if (pos !== this.drag.pos) {
        this.drag.pos = pos;
        this.send(SB.track, pos);
      }
    };
    const up = (e) => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
      const pos = at(e);
      this.drag = null;
      this.send(SB.position, pos);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  }
}

// The columns of a row that lie in the selection, [first, last] (the last
// included, as the program counts it), or null.
function selectedColumns(line, sel) {
  if (!sel || sel[0] < 0 || line < sel[0] || line > sel[2]) return null;
  const c0 = line === sel[0] ? sel[1] : 0,
    c1 = line === sel[2] ? sel[3] : 1e9;
  return c1 >= c0 ? [c0, c1] : null;
}

function renderRow(row, line, sel) {
  const [text, runs, links] = row;
  const d = el('div', 'row');
  const linkAt = (pos) => links.find((l) => pos >= l[0] && pos < l[0] + l[1]);
  const cols = selectedColumns(line, sel);
  let link = null,
    linkEl = null;
  for (const [start, len, colour, flags] of runs) {
    // A run is cut where the selection begins and ends.
    const cuts = [start, start + len];
    if (cols) for (const c of [cols[0], cols[1] + 1]) if (c > start && c < start + len) cuts.push(c);
    cuts.sort((a, b) => a - b);
    for (let i = 0; i + 1 < cuts.length; i++) {
      const from = cuts[i],
        to = cuts[i + 1];
      const cls = [`c${colour}`];
      if (flags & 1) cls.push('b');
      if (flags & 2) cls.push('i');
      if (flags & 4) cls.push('u');
      const l = linkAt(from);
      if (l !== link) {
        link = l;
        linkEl = null;
        if (l) {
          linkEl = el('a');
          linkEl.dataset.k = l[2];
          linkEl.dataset.i = l[3];
          d.append(linkEl);
        }
      }
      const s = el('span');
      const chunk = text.substring(from, to);
      if (flags & 8) {
        const dirs = BOX[chunk.charCodeAt(0)];
        if (dirs) {
          cls.push('box', ...dirs.split(' '));
          s.textContent = '\u00a0';
        } else s.textContent = chunk;
      } else s.textContent = chunk;
      if (cols && from >= cols[0] && from <= cols[1]) cls.push('sel');
      s.className = cls.join(' ');
      (linkEl || d).append(s);
    }
  }
  return d;
}

function pane(h) {
  let p = panes.get(h);
  if (!p) {
    p = new TextPane(h);
    panes.set(h, p);
  }
  return p;
}

onPanel((p, w) => {
  if (!w.pane) return;
  const tp = pane(w.pane.h);
  tp.panel = p;
  tp.attach(p.client, w.pane);
  p.el.classList.toggle('results', w.cls === 'ZantoSTextDarea');
});
on('windows', (m) => {
  // Panes of windows that closed go with them.
  const live = new Set(m.list.filter((w) => w.pane).map((w) => w.pane.h));
  for (const [h, p] of panes)
    if (!live.has(h)) {
      p.el.remove();
      p.scroll.el.remove();
      p.hscroll.el.remove();
      panes.delete(h);
    }
});
on('scheme', (m) => pane(m.w).onScheme(m.s));
on('rows', (m) => pane(m.w).onRows(m));

// A pane with the program's focus takes the keys.
onFocusTarget((h) => (panes.has(h) ? panes.get(h).el : null));

// The Results pane: the one in the Results window.
export function resultsPane() {
  for (const p of panes.values()) if (p.panel && p.panel.w.cls === 'ZantoSTextDarea') return p;
  return null;
}
