// The web view of Zanto's windows.  It shows what the server sends and
// reports input; every rule (what a key does, what is selected, where a link
// leads) runs in the program.  Messages are JSON over one WebSocket.

import { dedit } from './dedit.js';

const desk = document.getElementById('desk');
const notice = document.getElementById('notice');
const panels = new Map();        // window handle -> {el, caption, client, ...}
let ws = null;
let ended = false;

// ---- The connection --------------------------------------------------------------
function connect() {
  ws = new WebSocket(`ws://${location.host}/ws`);
  ws.addEventListener('open', () => { sendScreen(); });
  ws.addEventListener('message', (ev) => {
    const m = JSON.parse(ev.data);
    const handler = handlers[m.t];
    if (handler) handler(m);
  });
  ws.addEventListener('close', () => {
    if (!ended) showNotice('The connection to Zanto was closed. Reload the page to show it again.');
  });
}

function send(obj) {
  if (ws && ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify(obj));
}

function showNotice(text) {
  notice.textContent = text;
  notice.classList.remove('hidden');
}

// ---- Size and the measured cell ------------------------------------------------------
let cell = { w: 8, h: 16 };
function measure() {
  const m = document.getElementById('measure');
  const r = m.getBoundingClientRect();
  cell = { w: Math.max(1, Math.round(r.width / 10)), h: Math.max(1, Math.round(r.height)) };
}
function sendScreen() {
  measure();
  send({ t: 'screen', w: Math.max(1, window.innerWidth), h: Math.max(1, window.innerHeight), cw: cell.w, ch: cell.h });
}
window.addEventListener('resize', sendScreen);

// ---- The desk -------------------------------------------------------------------------
function place(el, x, y, cx, cy) {
  el.style.left = `${x}px`;
  el.style.top = `${y}px`;
  el.style.width = `${cx}px`;
  el.style.height = `${cy}px`;
}

function makePanel(w) {
  const el = document.createElement('div');
  el.className = 'panel';
  const caption = document.createElement('div');
  caption.className = 'caption';
  const client = document.createElement('div');
  client.className = 'client';
  const sizer = document.createElement('div');
  sizer.className = 'sizer';
  el.append(caption, client, sizer);
  desk.append(el);
  const p = { el, caption, client, sizer, w };
  dragger(caption, p, false);
  dragger(sizer, p, true);
  return p;
}

// Dragging a caption moves the window, dragging the corner sizes it; the new
// rectangle goes to the program, which places the panel.
function dragger(handle, p, sizing) {
  handle.addEventListener('mousedown', (ev) => {
    ev.preventDefault();
    const start = { x: ev.clientX, y: ev.clientY };
    const r0 = { x: p.w.x, y: p.w.y, cx: p.w.cx, cy: p.w.cy };
    const move = (e) => {
      const dx = e.clientX - start.x, dy = e.clientY - start.y;
      const r = sizing ? { x: r0.x, y: r0.y, cx: Math.max(0, r0.cx + dx), cy: Math.max(0, r0.cy + dy) }
                       : { x: r0.x + dx, y: r0.y + dy, cx: r0.cx, cy: r0.cy };
      place(p.el, r.x, r.y, r.cx, r.cy);
      p.pending = r;
    };
    const up = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
      if (p.pending) send({ t: 'rect', w: p.w.h, ...p.pending, sizing });
      p.pending = null;
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  });
}

function onWindows(m) {
  const seen = new Set();
  for (const w of m.list) {
    seen.add(w.h);
    let p = panels.get(w.h);
    if (!p) { p = makePanel(w); panels.set(w.h, p); }
    p.w = w;
    p.caption.textContent = w.title;
    place(p.el, w.x, w.y, w.cx, w.cy);
    place(p.client, w.ix, w.iy, w.icx, w.icy);
    p.el.style.zIndex = String(1000 - w.z);
    if (w.pane) results.attach(p.client, w.pane);
    if (w.edit) cmdline.attach(p.client, w.edit);
  }
  for (const [h, p] of panels) {
    if (!seen.has(h)) { p.el.remove(); panels.delete(h); }
  }
  if (m.focus === cmdline.h && document.activeElement !== cmdline.input) cmdline.input.focus();
}

// ---- The Results pane ------------------------------------------------------------------
const BOX = { 1: 'L R D', 2: 'L R U', 3: 'U D R', 4: 'U D L', 5: 'U L', 6: 'U R', 7: 'D L', 8: 'D R',
              45: 'L R', 43: 'U D L R', 124: 'U D' };

const results = {
  h: 0, el: null, rows: [], info: null, lh: 16,
  attach(client, pane) {
    if (!this.el) {
      this.el = document.createElement('div');
      this.el.className = 'pane mono';
      this.el.addEventListener('wheel', (ev) => {
        ev.preventDefault();
        send({ t: 'wheel', w: this.h, delta: ev.deltaY > 0 ? -120 : 120 });
      }, { passive: false });
      const mouse = (a) => (ev) => {
        const r = this.el.getBoundingClientRect();
        const row = Math.max(0, Math.floor((ev.clientY - r.top) / this.lh));
        const col = Math.max(0, Math.floor((ev.clientX - r.left) / cell.w));
        if (a === 'move' && !(ev.buttons & 1)) return;
        send({ t: 'mouse', w: this.h, a, row, col, shift: ev.shiftKey, left: (ev.buttons & 1) !== 0 });
      };
      this.el.addEventListener('mousedown', mouse('down'));
      this.el.addEventListener('mousemove', mouse('move'));
      this.el.addEventListener('mouseup', mouse('up'));
      // A key typed in the pane (a --more-- wait, say) goes to the program.
      this.el.tabIndex = 0;
      this.el.addEventListener('keydown', (ev) => {
        ev.preventDefault();
        if (ev.key.length === 1) send({ t: 'char', w: this.h, ch: ev.key.codePointAt(0) });
        else if (ev.keyCode) send({ t: 'key', w: this.h, vk: ev.keyCode, shift: ev.shiftKey, ctrl: ev.ctrlKey });
      });
    }
    this.h = pane.h;
    if (this.el.parentNode !== client) client.append(this.el);
    place(this.el, pane.x, pane.y, pane.cx, pane.cy);
    scrollbar.attach(client, pane);
  },
  onRows(m) {
    if (!this.el || m.w !== this.h) return;
    const [total, cols, lines, sel, lh, cw, lm, tm] = m.info;
    this.lh = lh;
    // Whole rows leave at the top; the rest keep their elements.
    for (const d of this.rows.splice(0, m.shift)) d.remove();
    while (this.rows.length > m.n) this.rows.pop().remove();
    for (let i = 0; i < m.rows.length; i++) {
      const at = m.from + i;
      const d = renderRow(m.rows[i], at + m.top, sel);
      if (at < this.rows.length) { this.rows[at].replaceWith(d); this.rows[at] = d; }
      else { this.el.append(d); this.rows.push(d); }
    }
    this.rows.forEach((d, i) => { d.style.top = `${tm + i * lh}px`; d.style.height = `${lh}px`; d.style.lineHeight = `${lh}px`; d.style.left = `${lm}px`; });
    scrollbar.show(m.top, total, lines, m.info[8] || 0);
  },
};

// The Results pane's scroll bar: the thumb shows the rows from first to
// total; a drag sends the thumb's line, a click beside it a page.  The
// program moves the rows.
const SB = { pageUp: 2, pageDown: 3, position: 4, track: 5 };
const scrollbar = {
  el: null, thumb: null, pane: null, state: { top: 0, total: 0, lines: 0, first: 0 }, drag: null,
  attach(client, pane) {
    if (!this.el) {
      this.el = document.createElement('div');
      this.el.className = 'vscroll';
      this.thumb = document.createElement('div');
      this.thumb.className = 'thumb';
      this.el.append(this.thumb);
      this.el.addEventListener('mousedown', (ev) => this.down(ev));
    }
    this.pane = pane;
    if (this.el.parentNode !== client) client.append(this.el);
    const w = Math.max(0, pane.cx - (pane.icx ?? pane.cx));
    place(this.el, pane.x + pane.cx - w, pane.y, w, pane.cy);
    this.el.classList.toggle('hidden', w === 0);
  },
  range() { return Math.max(0, this.state.total - this.state.first - this.state.lines); },
  show(top, total, lines, first) {
    this.state = { top, total, lines, first };
    if (!this.el || this.drag) return;
    const h = this.el.clientHeight, all = Math.max(1, total - first);
    const th = Math.max(12, Math.min(h, Math.round(h * Math.min(1, lines / all))));
    const r = this.range();
    const y = r > 0 ? Math.round((h - th) * (top - first) / r) : 0;
    this.thumb.style.top = `${y}px`;
    this.thumb.style.height = `${th}px`;
  },
  send(code, pos = 0) {
    if (this.pane) send({ t: 'scroll', w: this.pane.h, code, pos: Math.max(0, Math.min(0xffff, pos)) });
  },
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
      return h > 0 ? Math.round(this.range() * y / h) : 0;
    };
    const move = (e) => {
      const pos = at(e);
      if (pos !== this.drag.pos) { this.drag.pos = pos; this.send(SB.track, pos); }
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
  },
};

function renderRow(row, line, sel) {
  const [text, runs, links] = row;
  const d = document.createElement('div');
  d.className = 'row';
  const linkAt = (pos) => links.find((l) => pos >= l[0] && pos < l[0] + l[1]);
  let link = null, linkEl = null;
  for (const [start, len, colour, flags] of runs) {
    const cls = [`c${colour}`];
    if (flags & 1) cls.push('b');
    if (flags & 2) cls.push('i');
    if (flags & 4) cls.push('u');
    const l = linkAt(start);
    if (l !== link) {
      link = l;
      linkEl = null;
      if (l) { linkEl = document.createElement('a'); linkEl.dataset.k = l[2]; linkEl.dataset.i = l[3]; d.append(linkEl); }
    }
    const s = document.createElement('span');
    const chunk = text.substr(start, len);
    if (flags & 8) {
      const dirs = BOX[chunk.charCodeAt(0)];
      if (dirs) { cls.push('box', ...dirs.split(' ')); s.textContent = '\u00a0'; }
      else s.textContent = chunk;
    } else s.textContent = chunk;
    if (sel && sel[0] >= 0 && line >= sel[0] && line <= sel[2]) {
      const c0 = line === sel[0] ? sel[1] : 0, c1 = line === sel[2] ? sel[3] : 1e9;
      if (start >= c0 && start < c1) cls.push('sel');
    }
    s.className = cls.join(' ');
    (linkEl || d).append(s);
  }
  return d;
}

function onScheme(m) {
  const root = document.documentElement.style;
  m.styles.forEach((s, i) => root.setProperty(`--c${i}`, s.c));
  root.setProperty('--bg', m.bg);
}

// ---- The Command line ------------------------------------------------------------------
// Typing stays local; each change goes to the program as text and selection.
// Keys the window code handles go as keys; its answer comes back with the
// sequence number of the last input it has seen, and older answers are dropped.
const enc = new TextEncoder();
const bytes = (s) => enc.encode(s).length;
const units = (s, n) => { let b = 0, i = 0; while (i < s.length && b < n) { const c = s.codePointAt(i); b += bytes(String.fromCodePoint(c)); i += c > 0xffff ? 2 : 1; } return i; };
const KEYS = new Set([9, 13, 27, 33, 34, 112, 113, 114, 115, 116, 117, 118, 119, 120]);

const cmdline = {
  h: 0, input: null, seq: 0,
  attach(client, edit) {
    if (!this.input) {
      const i = document.createElement('input');
      i.className = 'cmdline mono';
      i.spellcheck = false;
      i.autocomplete = 'off';
      i.addEventListener('input', () => this.sendText());
      i.addEventListener('select', () => this.sendText());
      i.addEventListener('keydown', (ev) => this.key(ev));
      this.input = i;
    }
    this.h = edit.h;
    if (this.input.parentNode !== client) client.append(this.input);
    place(this.input, edit.x, edit.y, edit.cx, edit.cy);
  },
  sendText() {
    const v = this.input.value;
    send({ t: 'edit', w: this.h, text: v, s0: bytes(v.slice(0, this.input.selectionStart)),
           s1: bytes(v.slice(0, this.input.selectionEnd)), seq: ++this.seq });
  },
  key(ev) {
    // While --more-- waits, a typed character answers it instead of going
    // into the line.
    if (more.on && ev.key.length === 1 && !ev.ctrlKey && !ev.altKey && !ev.metaKey) {
      ev.preventDefault();
      send({ t: 'char', w: this.h, ch: ev.key.codePointAt(0), seq: ++this.seq });
      return;
    }
    const vk = ev.keyCode;
    const shiftScroll = ev.shiftKey && (vk === 33 || vk === 34 || vk === 38 || vk === 40);
    const ctrlKey = ev.ctrlKey && (vk === 82 || vk === 76 || vk === 80 || vk === 3 || vk === 19);
    if (!(KEYS.has(vk) || shiftScroll || ctrlKey)) return;
    ev.preventDefault();
    this.sendText();
    send({ t: 'key', w: this.h, vk: vk === 19 ? 3 : vk, shift: ev.shiftKey, ctrl: ev.ctrlKey, seq: ++this.seq });
  },
  onEdit(m) {
    if (!this.input || m.w !== this.h || m.seq < this.seq) return;
    this.input.value = m.text;
    this.input.setSelectionRange(units(m.text, m.s0), units(m.text, m.s1));
  },
};

// ---- The --more-- wait -----------------------------------------------------------------
// Shown while the program's Clear --more-- button is enabled; a click on it
// is that button's click, and a key in the pane or the Command line answers
// the wait as well.
const more = {
  on: false, w: 0, id: 0, el: null,
  onMore(m) {
    this.on = m.on;
    this.w = m.w;
    this.id = m.id;
    if (!this.el) {
      const b = document.createElement('button');
      b.className = 'more hidden';
      b.id = 'more';
      b.textContent = '--more--';
      b.title = 'Clear --more--';
      b.addEventListener('mousedown', (ev) => ev.preventDefault());
      b.addEventListener('click', () => { if (this.on && this.w) send({ t: 'tool', w: this.w, id: this.id }); });
      this.el = b;
    }
    const host = results.el && results.el.parentNode ? results.el.parentNode : desk;
    if (this.el.parentNode !== host) host.append(this.el);
    this.el.classList.toggle('hidden', !m.on);
    if (results.el) results.el.classList.toggle('waiting', m.on);
  },
};

// ---- Messages ---------------------------------------------------------------------------
const handlers = {
  windows: onWindows,
  scheme: onScheme,
  rows: (m) => results.onRows(m),
  edit: (m) => cmdline.onEdit(m),
  more: (m) => more.onMore(m),
  dedit: (m) => dedit.onDedit(m),
  replaced: () => { ended = true; showNotice('Zanto is shown in another page now.'); },
  ended: () => { ended = true; showNotice('Zanto has ended.'); },
};

dedit.init({ send, panels });
connect();
