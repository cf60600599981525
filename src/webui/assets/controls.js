// The one renderer of the program's controls: every control under a window
// (dialogs and property sheets, the Review list, the Viewer's buttons and
// Command field, tool and status bars, panes the program draws itself) as
// absolutely positioned HTML.  The state comes from the program; clicks,
// choices, typing and focus go back as the user's actions, and the program's
// answer redraws the control.

import {
  on,
  send,
  place,
  el,
  bytes,
  units,
  menuLabel,
  onFocusTarget,
  syncingFocus,
  nextSeq,
  settled,
  onSettled,
  noteShown,
  onSelection,
  sendSelection,
} from './core.js';
import { panels } from './desk.js';

const roots = new Map(); // root window -> {box, items: Map(handle -> {kind, node, state})}
let glyphs = [];
let pics = {};
on('glyphs', (m) => {
  glyphs = m.list;
  pics = m.pics || {};
});

// The container a root's controls are drawn in: a panel's client area, or
// the strip of the frame above the desk (the toolbar).
function container(w) {
  if (panels.has(w)) return panels.get(w).client;
  const strip = document.getElementById('framestrip');
  return strip;
}

on('controls', (m) => {
  const host = container(m.w);
  if (!host) return;
  let r = roots.get(m.w);
  if (!r || r.host !== host) {
    if (r) r.box.remove();
    r = { host, box: el('div', 'controls'), items: new Map() };
    // First in the panel, so that what the window draws on itself lies
    // beneath the panes the page draws apart.
    host.prepend(r.box);
    roots.set(m.w, r);
  }
  // Changes: every control shown in order (bottom first), the state of those
  // that changed; the others keep theirs.
  const changed = new Map(m.list.map((c) => [c.h, c]));
  const seen = new Set();
  const orderOf = new Map(m.order.map((h, i) => [h, i]));
  m.order.forEach((h, i) => {
    seen.add(h);
    let it = r.items.get(h);
    const c = changed.get(h);
    if (!c && !it) return;
    if (c) {
      const sig = `${c.k}`;
      if (!it || it.sig !== sig) {
        if (it) it.node.remove();
        it = { sig, node: make(c), c };
        r.items.set(h, it);
      }
      it.c = c;
      update(it, c);
    }
    // What a window draws on itself lies beneath everything; a group box and
    // a tab control lie beneath the controls inside them, whatever the
    // program's order, as they let the mouse through to them, yet over the
    // window that holds them (a dialog's page, which paints its background).
    // The order lists a parent before its children: a control's place is
    // 2i + 3, a group box's just above its parent's.
    const k = it.c.k;
    const parent = orderOf.has(it.c.p) ? orderOf.get(it.c.p) : -1;
    it.node.style.zIndex =
      k === 'backdrop' ? '0' : k === 'group' || k === 'tab' ? String(2 * parent + 4) : String(2 * i + 3);
    if (it.node.parentNode !== r.box) r.box.append(it.node);
  });
  for (const [h, it] of r.items)
    if (!seen.has(h)) {
      it.node.remove();
      r.items.delete(h);
    }
  fitTexts(r.box);
});

// Texts drawn into a box the program measured for them, narrowed to fit it
// where the page's face is wider than the program counts, and made smaller
// where its letters are larger than the box is high (the bottom of the
// letters stays in the box).  The letters' size is the font's, as the
// program counts a font's height, not the line's, which adds the face's
// room above and below them.
const probe = document.createElement('canvas').getContext('2d');
function fitTexts(box) {
  for (const s of box.querySelectorAll('.dtext[data-room]')) {
    const room = Number(s.dataset.room),
      high = Number(s.dataset.high);
    delete s.dataset.room;
    delete s.dataset.high;
    // Trailing blanks pad a text; they may run out of its box.
    const text = s.textContent.replace(/\s+$/, '');
    if (!text) continue;
    const cs = getComputedStyle(s);
    probe.font = cs.font;
    const w = probe.measureText(text).width;
    const h = parseFloat(cs.fontSize);
    const across = w > room + 0.5 ? room / w : 1;
    const down = high > 0 && h > high + 0.5 ? high / h : 1;
    // Letters that fit keep their size; the face's room above and below
    // them (a pixel or so) is let out of the box rather than cut off.
    const range = document.createRange();
    range.selectNodeContents(s);
    const over = range.getBoundingClientRect().height - high;
    if (down === 1 && high > 0 && over > 0) {
      const clip = s.parentNode;
      clip.style.top = `${parseFloat(clip.style.top) - over / 2}px`;
      clip.style.height = `${parseFloat(clip.style.height) + over}px`;
      s.style.top = `${parseFloat(s.style.top) + over / 2}px`;
    }
    if (down < 1) {
      s.style.transformOrigin = '0 0';
      s.style.transform = `scale(${Math.min(across, down)})`;
    } else if (across < 1) {
      s.style.transformOrigin = '0 0';
      s.style.transform = `scaleX(${across})`;
    }
  }
}
on('windows', (m) => {
  // Controls of windows that closed go with them.
  const live = new Set(m.list.map((w) => w.h));
  for (const [w, r] of roots) {
    if (!live.has(w) && !(m.frame && w === m.frame.h)) {
      r.box.remove();
      roots.delete(w);
    }
  }
});

// The height of a drop-down combo box's field.
const DROPPED_FIELD = 22;

const ctl = (c, a, extra = {}) => send({ t: 'ctl', w: c.h, a, ...extra });

// The right button: the program's context menu (the Review list's), at the pixel.
function contextMenu(n) {
  n.addEventListener('contextmenu', (ev) => {
    ev.preventDefault();
    const r = n.getBoundingClientRect();
    const at = { x: Math.round(ev.clientX - r.left), y: Math.round(ev.clientY - r.top) };
    send({ t: 'pmouse', w: n.c.h, a: 'rdown', ...at });
    send({ t: 'pmouse', w: n.c.h, a: 'rup', ...at });
  });
}

function make(c) {
  let n;
  switch (c.k) {
    case 'button':
      n = el('button', 'ctl button');
      n.addEventListener('click', () => ctl(n.c, 'click'));
      break;
    case 'check':
    case 'radio': {
      n = el('label', `ctl ${c.k}`);
      const box = el('input');
      box.type = c.k === 'check' ? 'checkbox' : 'radio';
      box.c = c;
      n.append(box, el('span', 'text'));
      // The program sets the check: the browser's own toggle is undone.
      n.addEventListener('click', (ev) => {
        ev.preventDefault();
        ctl(n.c, 'click');
      });
      break;
    }
    case 'group':
      n = el('fieldset', 'ctl group');
      n.append(el('legend'));
      break;
    case 'edit': {
      n = el(c.ml ? 'textarea' : 'input', 'ctl edit');
      if (!c.ml) n.type = c.pw ? 'password' : 'text';
      n.spellcheck = false;
      n.autocomplete = 'off';
      // Keys go to the program's focus (core.js); the program's text and
      // selection come back as the control's state and show once the
      // program has answered all the page's input.  What changes the field
      // without a key (an input method's text, a caret or selection the mouse
      // moved) goes to the program as the field's text and selection.
      const sendText = (sel = false) => {
        const v = n.value;
        const s0 = bytes(v.slice(0, n.selectionStart)),
          s1 = bytes(v.slice(0, n.selectionEnd));
        const c = n.c;
        if (c && c.t === v && Math.min(c.s0, c.s1) === s0 && Math.max(c.s0, c.s1) === s1) return;
        send({ t: 'edit', w: n.c.h, text: v, s0, s1, sel, seq: nextSeq() });
      };
      // (Never what the page itself showed: changedByPerson.  A mouse's
      // caret goes only while nothing is on its way, so with the program's text.)
      n.addEventListener('input', () => sendText());
      onSelection(n, () => sendText(true));
      n.addEventListener('select', () => sendSelection(n));
      n.addEventListener('mouseup', () => {
        if (settled()) sendSelection(n);
      });
      n.addEventListener('focus', () => {
        // The page showing the program's focus: the program's caret with it.
        if (syncingFocus) showProgram(n);
        else ctl(n.c, 'focus');
      });
      break;
    }
    case 'list':
      n = el('div', 'ctl list mono');
      n.tabIndex = -1;
      contextMenu(n);
      break;
    case 'combo':
      n = el('select', 'ctl combo');
      n.addEventListener('change', () => ctl(n.c, 'select', { pos: n.selectedIndex }));
      // The arrows choose as the browser's list does; the rest are the program's.
      break;
    case 'tab':
      n = el('div', 'ctl tabs');
      break;
    case 'updown': {
      n = el('div', 'ctl updown');
      const up = el('button', '', '\u25b2'),
        down = el('button', '', '\u25bc');
      up.addEventListener('click', () => ctl(n.c, 'updown', { delta: 1 }));
      down.addEventListener('click', () => ctl(n.c, 'updown', { delta: -1 }));
      n.append(up, down);
      break;
    }
    case 'owner':
      // A button the program draws (a colour swatch): clicked like any button,
      // Space too.
      n = el('div', 'ctl owner');
      n.tabIndex = -1;
      n.addEventListener('click', () => ctl(n.c, 'click'));
      n.addEventListener('keydown', (ev) => {
        if (ev.key === ' ') {
          ev.preventDefault();
          ctl(n.c, 'click');
        }
      });
      break;
    case 'toolbar':
      n = el('div', 'ctl toolbar');
      break;
    case 'status':
      n = el('div', 'ctl status');
      break;
    case 'listview':
      n = el('div', 'ctl list listview mono');
      n.tabIndex = -1;
      contextMenu(n);
      break;
    case 'dialog':
      n = el('div', 'ctl dialogpage');
      break;
    case 'backdrop':
      // What a window draws on itself, beneath its controls; the mouse passes.
      n = el('div', 'ctl backdrop');
      break;
    default:
      n = el('div', `ctl ${c.k}`);
      if (c.k === 'pane') pixelMouse(n);
  }
  n.dataset.id = c.id;
  n.dataset.h = c.h;
  return n;
}

// A pane the program draws: mouse messages at the pixel, hover and leave.
function pixelMouse(n) {
  const at = (ev) => {
    const r = n.getBoundingClientRect();
    return { x: Math.round(ev.clientX - r.left), y: Math.round(ev.clientY - r.top) };
  };
  const names = { 0: ['down', 'up'], 1: ['mdown', 'mup'], 2: ['rdown', 'rup'] };
  n.addEventListener('mousedown', (ev) => {
    ev.preventDefault();
    send({ t: 'pmouse', w: n.c.h, a: names[ev.button][0], ...at(ev), shift: ev.shiftKey });
  });
  n.addEventListener('mouseup', (ev) =>
    send({ t: 'pmouse', w: n.c.h, a: names[ev.button][1], ...at(ev), shift: ev.shiftKey }),
  );
  n.addEventListener('dblclick', (ev) => send({ t: 'pmouse', w: n.c.h, a: 'dblclick', ...at(ev), shift: ev.shiftKey }));
  let last = 0;
  n.addEventListener('mousemove', (ev) => {
    const now = performance.now();
    if (now - last < 40) return; // hover needs no more than 25 a second
    last = now;
    send({ t: 'pmouse', w: n.c.h, a: 'move', ...at(ev) });
  });
  n.addEventListener('mouseleave', () => send({ t: 'pmouse', w: n.c.h, a: 'leave' }));
  n.addEventListener('contextmenu', (ev) => ev.preventDefault());
}

function update(it, c) {
  const n = it.node;
  n.c = c;
  // A drop-down combo box's height holds its open list; closed it is a field.
  place(n, c.x, c.y, c.cx, c.k === 'combo' && c.kind !== 1 ? Math.min(c.cy, DROPPED_FIELD) : c.cy);
  n.classList.toggle('gui', !!c.gui);
  n.classList.toggle('grey', !c.en);
  n.classList.toggle('focus', !!c.f);
  switch (c.k) {
    case 'button':
      // A picture button shows its picture, named by its text.
      if (c.img) {
        n.replaceChildren(picture(c.img));
        n.title = c.t;
      } else n.replaceChildren(menuLabel(c.t));
      n.classList.toggle('pic', !!c.img);
      n.disabled = !c.en;
      n.classList.toggle('def', !!c.def);
      break;
    case 'check':
    case 'radio':
      n.firstChild.checked = c.on === 1;
      n.firstChild.indeterminate = c.on === 2;
      n.firstChild.disabled = !c.en;
      n.lastChild.replaceChildren(menuLabel(c.t));
      break;
    case 'group':
      n.firstChild.replaceChildren(menuLabel(c.t));
      break;
    case 'static':
      if (c.draw) drawInto(n, c);
      else if (c.etched) n.replaceChildren();
      else n.replaceChildren(menuLabel(c.t));
      n.classList.toggle('right', c.al === 2);
      n.classList.toggle('center', c.al === 1);
      n.classList.toggle('etched', !!c.etched);
      for (const e of ['frame', 'horz', 'vert']) n.classList.toggle(e, c.etched === e);
      n.classList.toggle('notify', !!c.notify);
      break;
    case 'backdrop':
      drawInto(n, c);
      break;
    case 'edit':
      n.disabled = !c.en;
      n.readOnly = !!c.ro;
      // The program's text and selection, once it has answered all the
      // page's input (until then the field may show keys echoed at once).
      if (settled()) showProgram(n);
      else pendingEdits.add(n);
      break;
    case 'list':
    case 'listview': {
      // The rows stay while the items do, so that a press and its release
      // meet the same row whatever the program changes meanwhile; a press
      // chooses, as in the program's lists.
      const key = JSON.stringify([c.items, c.ih]);
      if (n.itemsKey !== key) {
        n.itemsKey = key;
        const rows = c.items.map((t, i) => {
          const d = el('div', 'item', t || '\u00a0');
          d.addEventListener('mousedown', (ev) => {
            if (ev.button === 0) ctl(n.c, 'select', { pos: i });
          });
          d.addEventListener('dblclick', () => ctl(n.c, 'dblselect', { pos: i }));
          // Rows as high as the program counts them.
          if (c.ih > 0) {
            d.style.height = `${c.ih}px`;
            d.style.lineHeight = `${c.ih}px`;
          }
          return d;
        });
        n.replaceChildren(...rows);
        n.shownTop = -1;
      }
      // A list of several choices shows every item the program holds selected.
      const chosen = new Set(c.msel || [c.sel]);
      [...n.children].forEach((d, i) => d.classList.toggle('sel', chosen.has(i)));
      // The program's first visible row at the top (the Review window follows
      // the newest command so).
      const rows = n.children;
      if (c.top >= 0 && rows[c.top] && c.top !== n.shownTop) {
        n.scrollTop = rows[c.top].offsetTop - rows[0].offsetTop;
        n.shownTop = c.top;
      }
      break;
    }
    case 'combo': {
      const opts = c.items.map((t, i) => {
        const o = el('option', '', t);
        o.value = String(i);
        return o;
      });
      n.replaceChildren(...opts);
      n.selectedIndex = c.sel;
      n.disabled = !c.en;
      break;
    }
    case 'tab': {
      // A press on a tab chooses it, as in the program's tab controls.
      const key = JSON.stringify(c.items);
      if (n.itemsKey !== key) {
        n.itemsKey = key;
        n.replaceChildren(
          ...c.items.map((t, i) => {
            const b = el('button', 'tab');
            b.append(menuLabel(t));
            b.addEventListener('mousedown', (ev) => {
              if (ev.button === 0) ctl(n.c, 'select', { pos: i });
            });
            return b;
          }),
        );
      }
      [...n.children].forEach((b, i) => b.classList.toggle('sel', i === c.sel));
      break;
    }
    case 'updown':
      for (const b of n.children) b.disabled = !c.en;
      break;
    case 'toolbar': {
      const bs = c.buttons.map(([id, image, state, style, tip, now]) => {
        if (style & 1) return el('span', 'sep');
        const b = el('button', 'tool');
        b.dataset.id = id;
        b.title = tip || '';
        b.disabled = !(state & 4);
        b.classList.toggle('hidden', !!(state & 8));
        b.classList.toggle('checked', !!(state & 1));
        b.append(glyph(image));
        b.addEventListener('mousedown', (ev) => ev.preventDefault());
        // A button that acts at once (Break): the program takes its click at once.
        if (now) b.dataset.now = '1';
        b.addEventListener('click', () => send({ t: 'tool', w: c.h, id }));
        return b;
      });
      n.replaceChildren(...bs);
      break;
    }
    case 'status': {
      let left = 0;
      const parts = c.parts.map(([edge, text]) => {
        const d = el('div', 'part', text);
        const right = edge < 0 ? c.cx : edge;
        d.style.left = `${left}px`;
        d.style.width = `${Math.max(0, right - left - 2)}px`;
        left = right;
        return d;
      });
      n.replaceChildren(...parts);
      break;
    }
    default:
      n.style.background = c.bg || '';
      if (c.draw) drawInto(n, c);
  }
}

// The program's text and selection of a field.
const pendingEdits = new Set();
function showProgram(n) {
  const c = n.c;
  if (!c) return;
  if (n.value !== c.t) n.value = c.t;
  if (document.activeElement === n) {
    const a = units(c.t, Math.min(c.s0, c.s1)),
      b = units(c.t, Math.max(c.s0, c.s1));
    if (n.selectionStart !== a || n.selectionEnd !== b) n.setSelectionRange(a, b);
  }
  noteShown(n);
}
onSettled(() => {
  for (const n of pendingEdits) if (n.isConnected) showProgram(n);
  pendingEdits.clear();
});

// The element of a control that takes the keys when the program gives it
// the focus.
onFocusTarget((h) => {
  for (const r of roots.values()) {
    const it = r.items.get(h);
    if (!it) continue;
    const n = it.node;
    switch (it.c.k) {
      case 'check':
      case 'radio':
        return n.firstChild;
      case 'tab':
        return n.querySelector('.tab.sel');
      case 'button':
      case 'edit':
      case 'combo':
      case 'list':
      case 'listview':
      case 'owner':
        return n;
      default:
        return null;
    }
  }
  return null;
});

// A toolbar picture: 19 x 18 cells, '#' for ink.
function glyph(image) {
  const cv = el('canvas', 'glyph');
  cv.width = 19;
  cv.height = 18;
  const g = glyphs[image];
  if (g) {
    const ctx = cv.getContext('2d');
    ctx.fillStyle = '#000';
    g.forEach((row, y) => {
      for (let x = 0; x < row.length; x++) if (row[x] === '#') ctx.fillRect(x, y, 1, 1);
    });
  }
  return cv;
}

// A small button's picture (Help, Reset, Find): 16 x 16 cells, '#' for ink.
function picture(name) {
  const cv = el('canvas', 'glyph');
  cv.width = 16;
  cv.height = 16;
  inkInto(cv.getContext('2d'), pics[name], 0, 0);
  return cv;
}
function inkInto(ctx, rows, x0, y0) {
  if (!rows) return;
  ctx.fillStyle = '#000';
  rows.forEach((row, y) => {
    for (let x = 0; x < row.length; x++) if (row[x] === '#') ctx.fillRect(x0 + x, y0 + y, 1, 1);
  });
}

// A drawing list: fills, frames, lines and focus rectangles on a canvas;
// texts as spans over it (clipped to their rectangle), so that they can be
// read and found.
function drawInto(n, c) {
  let cv = n.querySelector('canvas.draw');
  if (!cv) {
    cv = el('canvas', 'draw');
    n.replaceChildren(cv);
  }
  for (const s of [...n.querySelectorAll('.dclip')]) s.remove();
  cv.width = Math.max(1, c.cx);
  cv.height = Math.max(1, c.cy);
  const ctx = cv.getContext('2d');
  for (const op of c.draw) {
    const [k, col, l, t, r, b] = op;
    ctx.fillStyle = col;
    ctx.strokeStyle = col;
    switch (k) {
      case 'fill':
        ctx.fillRect(l, t, r - l, b - t);
        break;
      case 'frame':
        ctx.strokeRect(l + 0.5, t + 0.5, r - l - 1, b - t - 1);
        break;
      case 'focus':
        ctx.setLineDash([1, 1]);
        ctx.strokeRect(l + 0.5, t + 0.5, r - l - 1, b - t - 1);
        ctx.setLineDash([]);
        break;
      case 'line':
        ctx.beginPath();
        ctx.moveTo(op[6] + 0.5, op[7] + 0.5);
        ctx.lineTo(op[8] + 0.5, op[9] + 0.5);
        ctx.stroke();
        break;
      // A picture combined with the face: its ink drawn, its white left out.
      case 'pic':
        ctx.save();
        ctx.beginPath();
        ctx.rect(l, t, r - l, b - t);
        ctx.clip();
        inkInto(ctx, pics[op[10]], op[6], op[7]);
        ctx.restore();
        break;
      case 'text': {
        const clip = el('div', 'dclip');
        const hasClip = r > l && b > t;
        place(clip, hasClip ? l : 0, hasClip ? t : 0, hasClip ? r - l : c.cx, hasClip ? b - t : c.cy);
        const s = el('span', 'dtext mono', op[10]);
        s.style.left = `${op[6] - (hasClip ? l : 0)}px`;
        s.style.top = `${op[7] - (hasClip ? t : 0)}px`;
        s.style.color = col;
        clip.append(s);
        n.append(clip);
        // A text drawn into a box the program measured for it is fitted to
        // that box, where the page's font is wider than the program's.
        // (Measured once the control is on the page: fitTexts.)
        if (hasClip && r > op[6]) {
          s.dataset.room = String(r - op[6]);
          s.dataset.high = String(Math.max(0, b - op[7]));
        }
        break;
      }
      default:
        break;
    }
  }
}
