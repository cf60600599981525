// The Data Editor on the page: a plain grid drawn from the program's drawing
// list, the cell box as a real input, the seven buttons and the vertical
// scroll bar.  Every rule (what a key does, what a click selects, what is
// stored) runs in the program; this only draws and reports input.

const THUMBTRACK = 5, THUMBPOSITION = 4, LINEUP = 0, LINEDOWN = 1, PAGEUP = 2, PAGEDOWN = 3;
const GRID_KEYS = new Set([9, 13, 27, 33, 34, 35, 36, 37, 38, 39, 40]);

function rgb(c) {
  return `#${(c >>> 0).toString(16).padStart(6, '0').slice(-6)}`;
}

function at(el, r) {
  el.style.left = `${r[0]}px`;
  el.style.top = `${r[1]}px`;
  el.style.width = `${r[2]}px`;
  el.style.height = `${r[3]}px`;
}

export const dedit = {
  send: null, panels: null, m: null, host: null,
  grid: null, label: null, input: null, vbar: null, thumb: null, buttons: new Map(),
  seq: 0,

  init(ctx) {
    this.send = ctx.send;
    this.panels = ctx.panels;
  },

  build(client) {
    const host = document.createElement('div');
    host.className = 'dedit';
    this.label = document.createElement('canvas');
    this.label.className = 'dedit-label';
    this.grid = document.createElement('canvas');
    this.grid.className = 'dedit-grid mono';
    this.grid.tabIndex = 0;
    this.input = document.createElement('input');
    this.input.className = 'dedit-cell mono';
    this.input.spellcheck = false;
    this.vbar = document.createElement('div');
    this.vbar.className = 'dedit-vbar';
    this.thumb = document.createElement('div');
    this.thumb.className = 'dedit-thumb';
    this.vbar.append(this.thumb);
    host.append(this.label, this.grid, this.input, this.vbar);
    client.append(host);
    this.host = host;
    this.wire();
  },

  wire() {
    const g = this.grid;
    const mouse = (a) => (ev) => {
      if (!this.m) return;
      const r = g.getBoundingClientRect();
      if (a === 'down') g.focus();
      this.send({ t: 'mouse', w: this.m.grid, a, col: Math.max(0, Math.round(ev.clientX - r.left)),
                  row: Math.max(0, Math.round(ev.clientY - r.top)), left: (ev.buttons & 1) === 1 || a === 'down',
                  shift: ev.shiftKey });
      ev.preventDefault();
    };
    g.addEventListener('mousedown', mouse('down'));
    g.addEventListener('mousemove', (ev) => { if (ev.buttons & 1) mouse('move')(ev); });
    g.addEventListener('mouseup', mouse('up'));
    g.addEventListener('wheel', (ev) => {
      ev.preventDefault();
      if (this.m) this.send({ t: 'scroll', w: this.m.grid, code: ev.deltaY > 0 ? LINEDOWN : LINEUP, pos: 0 });
    }, { passive: false });
    g.addEventListener('keydown', (ev) => {
      if (!this.m) return;
      if (ev.key.length === 1 && !ev.ctrlKey && !ev.altKey) return;   // a character: keypress sends it
      ev.preventDefault();
      this.send({ t: 'key', w: this.m.w, vk: ev.keyCode, shift: ev.shiftKey, ctrl: ev.ctrlKey, seq: ++this.seq });
    });
    g.addEventListener('keypress', (ev) => {
      if (!this.m || ev.ctrlKey || ev.key.length !== 1) return;
      ev.preventDefault();
      this.send({ t: 'char', w: this.m.w, ch: ev.key.codePointAt(0), seq: ++this.seq });
    });
    // The cell box: typing stays local; its text goes to the program's box,
    // and Enter, Tab and Esc are the box's keys there.
    const inp = this.input;
    const report = () => {
      const e = this.m && this.m.edit;
      if (!e) return;
      this.send({ t: 'edit', w: e.h, text: inp.value, s0: inp.selectionStart ?? 0, s1: inp.selectionEnd ?? 0,
                  seq: ++this.seq });
    };
    inp.addEventListener('input', report);
    inp.addEventListener('keydown', (ev) => {
      const e = this.m && this.m.edit;
      if (!e) return;
      if (ev.keyCode === 13 || ev.keyCode === 9 || ev.keyCode === 27) {
        ev.preventDefault();
        report();
        this.send({ t: 'key', w: e.h, vk: ev.keyCode, shift: ev.shiftKey, ctrl: ev.ctrlKey, seq: ++this.seq });
        g.focus();
      }
    });
    // The thumb: dragged, it tracks; released, it lands.
    this.thumb.addEventListener('mousedown', (ev) => {
      ev.preventDefault();
      const track = this.vbar.getBoundingClientRect();
      const pos = (e) => Math.max(0, Math.min(99, Math.round((e.clientY - track.top) / Math.max(1, track.height) * 99)));
      const move = (e) => { if (this.m) this.send({ t: 'scroll', w: this.m.grid, code: THUMBTRACK, pos: pos(e) }); };
      const up = (e) => {
        window.removeEventListener('mousemove', move);
        window.removeEventListener('mouseup', up);
        if (this.m) this.send({ t: 'scroll', w: this.m.grid, code: THUMBPOSITION, pos: pos(e) });
      };
      window.addEventListener('mousemove', move);
      window.addEventListener('mouseup', up);
    });
    this.vbar.addEventListener('mousedown', (ev) => {
      if (ev.target !== this.vbar || !this.m) return;
      const t = this.thumb.getBoundingClientRect();
      this.send({ t: 'scroll', w: this.m.grid, code: ev.clientY < t.top ? PAGEUP : PAGEDOWN, pos: 0 });
    });
  },

  draw(canvas, list, w, h, clear) {
    canvas.width = Math.max(1, w);
    canvas.height = Math.max(1, h);
    const c = canvas.getContext('2d');
    if (!c) return;
    c.fillStyle = rgb(clear);
    c.fillRect(0, 0, canvas.width, canvas.height);
    c.textBaseline = 'top';
    c.font = getComputedStyle(canvas).font;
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
        c.fillText(op[3], op[1], op[2]);
      }
    }
  },

  onDedit(m) {
    if (!m.w) {
      if (this.host) this.host.remove();
      this.host = null;
      this.m = null;
      return;
    }
    const p = this.panels.get(m.w);
    if (!p) return;   // the windows message places the panel first
    if (!this.host || this.host.parentNode !== p.client) {
      if (this.host) this.host.remove();
      this.buttons.clear();
      this.build(p.client);
    }
    this.m = m;
    // Buttons.
    for (const b of m.buttons) {
      let el = this.buttons.get(b.h);
      if (!el) {
        el = document.createElement('button');
        el.className = 'dedit-button';
        el.addEventListener('mousedown', (ev) => ev.preventDefault());
        el.addEventListener('click', () => this.send({ t: 'tool', w: b.h, id: b.id }));
        this.host.append(el);
        this.buttons.set(b.h, el);
      }
      el.textContent = b.text.replace('&', '');
      el.disabled = !b.on;
      at(el, b.r);
    }
    // The label strip, the grid and the cell box.
    const strip = m.g[1];
    at(this.label, [0, 0, m.g[2], strip]);
    this.draw(this.label, m.label, m.g[2], strip, 0xc0c0c0);
    at(this.grid, m.g);
    this.draw(this.grid, m.ops, m.g[2], m.g[3], 0xffffff);
    at(this.vbar, [m.g[0] + m.g[2] - 14, m.g[1], 14, m.g[3]]);
    const v = m.v || [0, 99];
    const span = Math.max(1, m.g[3] - 20);
    this.thumb.style.top = `${Math.round((v[0] / Math.max(1, v[1])) * span)}px`;
    if (m.edit) {
      at(this.input, m.edit.r);
      if (document.activeElement !== this.input || m.edit.text !== this.input.value) {
        this.input.value = m.edit.text;
        try { this.input.setSelectionRange(m.edit.s0, m.edit.s1); } catch (e) { /* not focused */ }
      }
      // Typing into the grid moves the program's focus to the cell box.
      if (m.edit.focus && document.activeElement !== this.input) this.input.focus();
    }
  },
};
