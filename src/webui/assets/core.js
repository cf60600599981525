// The page's core: the one WebSocket to the program, the table of message
// handlers every view adds to, and small helpers.  The page decides nothing:
// views show what the program sends and report input.  A view lives in its
// own module, imports what it needs from here and registers its handlers
// with on(); app.js imports every view.
import { NOT_SIGNED_IN, SIGN_IN_TEXT, socket, take } from './signin.js';

export const desk = document.getElementById('desk');
const notice = document.getElementById('notice');
const handlers = new Map(); // message kind -> [handler]
const binaryHandlers = [];
let ended = false;

// Adds a handler of the program's messages of kind t.
export function on(t, fn) {
  if (!handlers.has(t)) handlers.set(t, []);
  handlers.get(t).push(fn);
}
// Adds a handler of binary messages (graph frames).
export function onBinary(fn) {
  binaryHandlers.push(fn);
}

// Sends a message to the program.  Input is numbered (seq), so that the
// program's answers can say which input they follow; after input that may
// move the program's focus (a key it handles, a click), keys typed next are
// held until the program has answered it (opts.hold false: input that moves
// no focus, such as typing into the Command line).
export function send(obj, opts = {}) {
  if (numbered(obj)) {
    if (obj.seq === undefined) obj.seq = nextSeq();
    else lastSeq = Math.max(lastSeq, obj.seq);
    if (opts.hold ?? holdsAfter(obj)) holdKeys(obj.seq);
  }
  if (socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(obj));
}
// The size of a message as it would be sent, in bytes.
export function messageBytes(obj) {
  return bytes(JSON.stringify(obj));
}

export function showNotice(text) {
  notice.textContent = text;
  notice.classList.remove('hidden');
}

// Takes the socket (signin.js opened it and sent the key) once every view
// has registered its handlers: what came meanwhile is handled first, in order.
export function connect() {
  take((type, ev) => {
    if (type === 'open') sendScreen();
    else if (type === 'message') receive(ev);
    else closed(ev);
  });
}
function receive(ev) {
  if (typeof ev.data !== 'string') {
    for (const fn of binaryHandlers) fn(ev.data);
    return;
  }
  const m = JSON.parse(ev.data);
  for (const fn of handlers.get(m.t) || []) fn(m);
}
function closed(ev) {
  if (!ended) {
    if (ev.code === NOT_SIGNED_IN) showNotice(SIGN_IN_TEXT);
    else showNotice('The connection to Zanto was closed. Reload the page to show it again.');
  }
  goInactive();
}
on('replaced', () => {
  ended = true;
  showNotice('Zanto is shown in another page now.');
  goInactive();
});
on('ended', () => {
  ended = true;
  showNotice('Zanto has ended.');
  goInactive();
});

// A page that no longer reaches the program (replaced by a newer page, the
// program ended, the connection lost) looks inactive and takes no input, so
// that nothing typed into it is lost unseen.
export let inactive = false;
function goInactive() {
  if (inactive) return;
  inactive = true;
  document.body.classList.add('inactive');
  const cover = el('div', 'inactivecover');
  cover.id = 'inactivecover';
  document.body.append(cover);
  for (const n of document.querySelectorAll('input, textarea, select, button')) n.disabled = true;
  if (document.activeElement && document.activeElement.blur) document.activeElement.blur();
}
const swallow = (ev) => {
  if (inactive) {
    ev.preventDefault();
    ev.stopImmediatePropagation();
  }
};
for (const type of ['keydown', 'keypress', 'keyup', 'beforeinput', 'paste'])
  window.addEventListener(type, swallow, true);

// ---- The program's focus and the keys typed meanwhile -------------------------------
// The program holds the focus: each flush of its state ends with the number
// of the latest input it has answered and the window that has its focus.
// When no input is on its way the page shows that focus (each view says which
// of its elements stands for a window); keys held after an input go, in
// order, to that element once the input is answered.
// (Moves of the mouse, the wheel, scroll bars and drags move no focus and
// are not numbered, so that hovering leaves the page settled.)
const INPUT = new Set([
  'key',
  'char',
  'edit',
  'mouse',
  'tool',
  'syscmd',
  'press',
  'ctl',
  'pmouse',
  'menu',
  'answer',
  'paste',
  'filedlg',
]);
const numbered = (m) =>
  INPUT.has(m.t) && !((m.t === 'pmouse' || m.t === 'mouse') && (m.a === 'move' || m.a === 'leave'));
let lastSeq = 0; // the page's latest input
let answered = 0; // the latest the program has answered
let work = 0; // the latest input before the program's work of now (0: it waits)
export let programFocus = 0;
export const nextSeq = () => ++lastSeq;
// Whether the program has answered all the page's input.
export const settled = () => answered >= lastSeq;

function holdsAfter(m) {
  if (m.t === 'pmouse' || m.t === 'mouse') return m.a === 'down' || m.a === 'dblclick' || m.a === 'rdown';
  return (
    m.t === 'key' ||
    m.t === 'char' ||
    m.t === 'ctl' ||
    m.t === 'tool' ||
    m.t === 'syscmd' ||
    m.t === 'menu' ||
    m.t === 'answer' ||
    m.t === 'filedlg' ||
    m.t === 'paste'
  );
}

// The elements that stand for the program's windows: fn(handle) returns the
// element the keys of that window go to, or null.
const focusFinders = [];
export function onFocusTarget(fn) {
  focusFinders.push(fn);
}
// True while the page moves its focus to the program's: views then report no
// focus change of their own.
export let syncingFocus = false;

function focusElement(h) {
  for (const fn of focusFinders) {
    const e = fn(h);
    if (e) return e;
  }
  return null;
}
// A box, a file dialog or a menu of the page's own has the keys meanwhile.
const pageOwnsKeys = () => !!document.querySelector('#requests:not(.hidden) > *, .menupopup');

function showFocus() {
  if (inactive || pageOwnsKeys()) return;
  const e = focusElement(programFocus);
  const a = document.activeElement;
  if (e) {
    if (a !== e) {
      syncingFocus = true;
      try {
        e.focus({ preventScroll: true });
      } finally {
        syncingFocus = false;
      }
    }
  } else if (a && a !== document.body && a.closest && a.closest('.panel [data-h], .cmdline')) {
    // A window the page draws no element for (a frame): its keys go to
    // the program from the page itself (below).
    syncingFocus = true;
    try {
      a.blur();
    } finally {
      syncingFocus = false;
    }
  }
}

// ---- The one queue of the page's keys ---------------------------------------------------
// Every key and paste of the page, shortcuts included, goes through one
// queue in the order typed.  While nothing is on its way a key goes straight
// to where the page's focus is.  After input that may move the program's
// focus (a key the program handles, a click, a paste), keys typed next are
// held; once the program has answered that input the page shows its focus
// and types the held keys there, in order, each as the browser would have.
// A key that again sends such input holds the rest behind it.
// Keys wait while the program answers, however slowly; only when it has sent
// nothing for this long (a command that pumps no messages) do they go on.
const HOLD_MS = 30000;
// When the input set the program's work going (a command typed on the
// Command line, which may open a window and give it the focus), keys typed
// after it wait for the end of that work as well, up to this long after the
// input: past it, a long command takes keys as they come.
const WORK_HOLD_MS = 5000;
let holdUntil = 0,
  holdSince = 0,
  holdStart = 0;
const held = [];
let replaying = false;
export function holdKeys(seq = lastSeq) {
  if (seq > holdUntil) holdUntil = seq;
  holdSince = holdStart = performance.now();
}
// How long the keys may still wait (0: they go now).
function holdLeft() {
  const now = performance.now();
  if (holdUntil > answered) return Math.max(0, HOLD_MS - (now - holdSince));
  // (No work, or no input held for: nothing to wait for, also before the
  // page's first input.)
  if (work && holdUntil && holdUntil <= work) return Math.max(0, WORK_HOLD_MS - (now - holdStart));
  return 0;
}
const holding = () => holdLeft() > 0;
// Whether input of the person now waits behind held input.
const waits = (ev) => ev.isTrusted && !inactive && !replaying && (holding() || held.length > 0);

// Keys that type nothing by themselves (and the keys of an input method)
// go as they come.
const MODIFIERS = new Set([
  'Shift',
  'Control',
  'Alt',
  'AltGraph',
  'Meta',
  'CapsLock',
  'NumLock',
  'ScrollLock',
  'Dead',
  'Process',
  'Unidentified',
]);
const holdable = (ev) => !ev.metaKey && !ev.isComposing && !MODIFIERS.has(ev.key);
// The shortcuts of the clipboard: the browser's own copy, cut and paste
// events carry them (with the clipboard's text), and those are held below.
function clipboardKey(ev) {
  const k = ev.key.length === 1 ? ev.key.toLowerCase() : ev.key;
  if (ev.ctrlKey && !ev.altKey) return ['c', 'x', 'v', 'Insert'].includes(k);
  return ev.shiftKey && !ev.altKey && (k === 'Insert' || k === 'Delete');
}

// Ctrl+Break (Pause with Ctrl, which some systems report as Cancel) goes to
// the program's break check at once, past any key that waits, from whichever
// element has the page's focus; it moves no focus.
const isBreak = (ev) => ev.ctrlKey && (ev.keyCode === 3 || ev.keyCode === 19 || ev.key === 'Cancel');
window.addEventListener(
  'keydown',
  (ev) => {
    if (!ev.isTrusted || inactive || !isBreak(ev)) return;
    ev.preventDefault();
    ev.stopImmediatePropagation();
    send({ t: 'key', w: programFocus, vk: 3, shift: false, ctrl: true, alt: false }, { hold: false });
  },
  true,
);

window.addEventListener(
  'keydown',
  (ev) => {
    // (A key typed while others still wait goes behind them.)
    if (!waits(ev) || !holdable(ev)) return;
    ev.stopImmediatePropagation();
    if (clipboardKey(ev)) return; // its copy, cut or paste event comes next
    ev.preventDefault();
    held.push({
      key: ev.key,
      code: ev.code,
      keyCode: ev.keyCode,
      shift: ev.shiftKey,
      ctrl: ev.ctrlKey,
      alt: ev.altKey,
    });
    release();
  },
  true,
);
// The release of a held key: its replay sends its own.
window.addEventListener(
  'keyup',
  (ev) => {
    if (!waits(ev) || !holdable(ev)) return;
    ev.preventDefault();
    ev.stopImmediatePropagation();
  },
  true,
);
for (const type of ['copy', 'cut', 'paste']) {
  window.addEventListener(
    type,
    (ev) => {
      if (!waits(ev)) return;
      ev.preventDefault();
      ev.stopImmediatePropagation();
      const text = type === 'paste' && ev.clipboardData ? ev.clipboardData.getData('text/plain') : '';
      held.push({ clip: type, text });
      release();
    },
    true,
  );
}

// Text that comes without a key (an input method's, a drop, text typed by
// an assistive tool) waits in the same queue.
window.addEventListener(
  'beforeinput',
  (ev) => {
    if (!waits(ev) || ev.isComposing) return;
    const t = ev.inputType;
    if (t === 'insertLineBreak' || t === 'insertParagraph') held.push({ key: 'Enter', code: 'Enter', keyCode: 13 });
    else if ((t === 'insertText' || t === 'insertReplacementText' || t === 'insertFromDrop') && ev.data)
      held.push({ text: ev.data });
    else return;
    ev.preventDefault();
    ev.stopImmediatePropagation();
    release();
  },
  true,
);

// A press of the mouse while keys are held waits behind them, so that a click
// on the next Data Editor cell cannot overtake the value typed for the last.
const HELD_MOUSE = ['mousedown', 'mouseup', 'click', 'dblclick', 'auxclick', 'contextmenu'];
for (const type of HELD_MOUSE) {
  window.addEventListener(
    type,
    (ev) => {
      if (!ev.isTrusted || inactive || replaying || !held.length) return;
      // A button that acts at once (the toolbar's Break) waits for nothing.
      if (ev.target.closest && ev.target.closest('[data-now]')) return;
      ev.preventDefault();
      ev.stopImmediatePropagation();
      held.push({
        mouse: type,
        target: ev.target,
        x: ev.clientX,
        y: ev.clientY,
        button: ev.button,
        buttons: ev.buttons,
        detail: ev.detail,
        shift: ev.shiftKey,
        ctrl: ev.ctrlKey,
        alt: ev.altKey,
      });
    },
    true,
  );
}
function replayMouse(m) {
  const t = m.target;
  if (!t || !t.isConnected) return;
  // What the browser does on a press: the focus to what takes it.
  if (m.mouse === 'mousedown' && m.button === 0) {
    const f = t.closest && t.closest('input, textarea, select, button, [tabindex]');
    if (f && document.activeElement !== f) f.focus({ preventScroll: true });
  }
  t.dispatchEvent(
    new MouseEvent(m.mouse, {
      bubbles: true,
      cancelable: true,
      view: window,
      clientX: m.x,
      clientY: m.y,
      button: m.button,
      buttons: m.buttons,
      detail: m.detail,
      shiftKey: m.shift,
      ctrlKey: m.ctrl,
      altKey: m.alt,
    }),
  );
}

function synthetic(type, k) {
  const e = new KeyboardEvent(type, {
    key: k.key,
    code: k.code,
    shiftKey: k.shift,
    ctrlKey: k.ctrl,
    altKey: k.alt,
    bubbles: true,
    cancelable: true,
  });
  Object.defineProperty(e, 'keyCode', { value: k.keyCode });
  Object.defineProperty(e, 'which', { value: k.keyCode });
  return e;
}
const isField = (t) =>
  ((t instanceof HTMLInputElement && (t.type === 'text' || t.type === 'password')) ||
    t instanceof HTMLTextAreaElement) &&
  !t.readOnly &&
  !t.disabled;
// An edit of the focused field as the browser makes it (with its input
// events and its undo).
const editField = (what, text) => document.execCommand(what, false, text);

// What a key does in a text field when no handler took it.
function fieldKey(t, k) {
  const a = t.selectionStart,
    b = t.selectionEnd,
    n = t.value.length;
  const move = (to) => {
    // Shift stretches the selection from its fixed end.
    if (!k.shift) {
      t.setSelectionRange(to, to);
      return;
    }
    const fixed = t.selectionDirection === 'backward' ? b : a;
    t.setSelectionRange(Math.min(fixed, to), Math.max(fixed, to), to < fixed ? 'backward' : 'forward');
  };
  const caret = t.selectionDirection === 'backward' ? a : b;
  if (k.ctrl && !k.alt) {
    const c = k.key.toLowerCase();
    if (c === 'a') editField('selectAll');
    else if (c === 'z') editField(k.shift ? 'redo' : 'undo');
    else if (c === 'y') editField('redo');
    else if (k.key === 'Home') move(0);
    else if (k.key === 'End') move(n);
    return;
  }
  if (k.alt) return;
  if (k.key.length === 1) editField('insertText', k.key);
  else if (k.key === 'Enter' && t instanceof HTMLTextAreaElement) editField('insertText', '\n');
  else if (k.key === 'Backspace') editField('delete');
  else if (k.key === 'Delete') editField('forwardDelete');
  else if (k.key === 'ArrowLeft') move(!k.shift && a !== b ? a : Math.max(0, caret - 1));
  else if (k.key === 'ArrowRight') move(!k.shift && a !== b ? b : Math.min(n, caret + 1));
  else if (k.key === 'Home') move(t instanceof HTMLTextAreaElement ? t.value.lastIndexOf('\n', caret - 1) + 1 : 0);
  else if (k.key === 'End') {
    const e = t instanceof HTMLTextAreaElement ? t.value.indexOf('\n', caret) : -1;
    move(e < 0 ? n : e);
  }
}

// A held key typed now, as the browser would have: the views' handlers
// first, then what the key does in a text field or on a button.
function replay(k) {
  const t = document.activeElement || document.body;
  const down = synthetic('keydown', k);
  t.dispatchEvent(down);
  if (!down.defaultPrevented && t.isConnected) {
    let typed = true;
    if (k.key.length === 1 && !k.ctrl && !k.alt) {
      const press = synthetic('keypress', k);
      t.dispatchEvent(press);
      typed = !press.defaultPrevented;
    }
    if (typed && isField(t)) fieldKey(t, k);
    else if (typed && k.key === ' ' && (t instanceof HTMLButtonElement || t instanceof HTMLInputElement)) t.click();
  }
  if (t.isConnected) t.dispatchEvent(synthetic('keyup', k));
}
// A held copy, cut or paste, at the focus of now.
function replayClip(c) {
  const t = document.activeElement || document.body;
  if (c.clip !== 'paste') {
    editField(c.clip);
    return;
  }
  const data = new DataTransfer();
  data.setData('text/plain', c.text);
  const ev = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
  t.dispatchEvent(ev);
  if (!ev.defaultPrevented && isField(t)) editField('insertText', c.text);
}

// Held text, typed into the field of now, or elsewhere a character at a time.
function replayText(text) {
  const t = document.activeElement;
  if (t && isField(t)) editField('insertText', text);
  else for (const ch of text) replay({ key: ch, code: '', keyCode: ch.toUpperCase().charCodeAt(0) });
}

let releaseTimer = 0;
function release() {
  while (held.length && !holding()) {
    const k = held.shift();
    replaying = true;
    try {
      if (k.mouse) replayMouse(k);
      else if (k.clip) replayClip(k);
      else if (k.text !== undefined) replayText(k.text);
      else replay(k);
    } finally {
      replaying = false;
    }
  }
  // Nothing stays held for ever: a look again when the wait would run out.
  if (held.length && !releaseTimer) {
    releaseTimer = setTimeout(
      () => {
        releaseTimer = 0;
        release();
      },
      Math.max(10, holdLeft() + 10),
    );
  }
}

// What views show of the program's state once all the page's input is
// answered (a selection the program set), before held keys are typed.
const settleHooks = [];
export function onSettled(fn) {
  settleHooks.push(fn);
}

on('sync', (m) => {
  answered = Math.max(answered, m.seq);
  work = m.work || 0;
  holdSince = performance.now();
  programFocus = m.focus;
  if (settled()) {
    for (const fn of settleHooks) fn();
    showFocus();
  }
  release();
});

// Keys typed where the page shows no element of a window (the program's
// focus is on a frame) go to the window with the program's focus.
document.addEventListener('keydown', (ev) => {
  if (ev.defaultPrevented || inactive || !programFocus) return;
  if (ev.target !== document.body && ev.target !== document.documentElement) return;
  if (isAccelerator(ev) || pageOwnsKeys() || ['Shift', 'Control', 'Alt', 'Meta'].includes(ev.key)) return;
  ev.preventDefault();
  if (ev.key.length === 1 && !ev.ctrlKey && !ev.altKey) send({ t: 'char', w: programFocus, ch: ev.key.codePointAt(0) });
  else if (ev.keyCode)
    send({ t: 'key', w: programFocus, vk: ev.keyCode, shift: ev.shiftKey, ctrl: ev.ctrlKey, alt: ev.altKey });
});

// ---- Size and the measured cell ------------------------------------------------------
export const cell = { w: 8, h: 16 };
function measure() {
  const m = document.getElementById('measure');
  const r = m.getBoundingClientRect();
  cell.w = Math.max(1, Math.round(r.width / 10));
  cell.h = Math.max(1, Math.round(r.height));
}
function sendScreen() {
  measure();
  send({ t: 'screen', w: Math.max(1, window.innerWidth), h: Math.max(1, window.innerHeight), cw: cell.w, ch: cell.h });
}
window.addEventListener('resize', sendScreen);

// The advance of one character of the fixed-pitch font at a size, in pixels.
const probe = document.createElement('canvas').getContext('2d');
export function monoAdvance(px) {
  const family = getComputedStyle(document.getElementById('measure')).fontFamily;
  probe.font = `${px}px ${family}`;
  return probe.measureText('M'.repeat(100)).width / 100;
}
// The size and letter spacing that draw the fixed-pitch font with exactly
// pitch pixels a character, as the program counts them: the program's height
// when its characters fit that pitch, else smaller.
export function monoFit(height, pitch) {
  let size = Math.max(1, height);
  const adv = monoAdvance(size);
  if (adv > pitch) size = Math.max(1, (size * pitch) / adv);
  return { size, spacing: pitch - monoAdvance(size) };
}

// ---- The main window's shortcut keys -------------------------------------------------
// The keys of the main window's accelerator table, which reach the program
// from whichever window has the focus: Ctrl with a digit, S, O, K, L or P,
// Ctrl+Shift+S, Ctrl+Shift+C (with Alt too), Ctrl+Tab with or without Shift,
// and Alt+F4.  Copy and paste stay the browser's, which carries them.
export function isAccelerator(ev) {
  const vk = ev.keyCode;
  if (ev.altKey && !ev.ctrlKey) return vk === 115;
  if (!ev.ctrlKey || ev.metaKey) return false;
  if (ev.altKey) return ev.shiftKey && vk === 67;
  if (vk >= 49 && vk <= 57) return !ev.shiftKey;
  if (vk === 9) return true;
  if (ev.shiftKey) return vk === 83 || vk === 67;
  return vk === 83 || vk === 79 || vk === 75 || vk === 76 || vk === 80;
}
export function acceleratorMessage(ev, w) {
  return { t: 'key', w, vk: ev.keyCode, shift: ev.shiftKey, ctrl: ev.ctrlKey, alt: ev.altKey && !ev.ctrlKey };
}

// ---- Helpers ---------------------------------------------------------------------------
export function place(el, x, y, cx, cy) {
  el.style.left = `${x}px`;
  el.style.top = `${y}px`;
  el.style.width = `${Math.max(0, cx)}px`;
  el.style.height = `${Math.max(0, cy)}px`;
}
export function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}
// Positions count bytes of UTF-8 in the program, UTF-16 units in the page.
const enc = new TextEncoder();
export const bytes = (s) => enc.encode(s).length;
export const units = (s, n) => {
  let b = 0,
    i = 0;
  while (i < s.length && b < n) {
    const c = s.codePointAt(i);
    b += bytes(String.fromCodePoint(c));
    i += c > 0xffff ? 2 : 1;
  }
  return i;
};
// A menu or button text: "&" marks the underlined letter ("&&" is one "&"),
// the text after a tab is right-aligned (a shortcut).
export function menuLabel(text) {
  const [main, keys] = text.split('\t');
  const label = el('span', 'label');
  const parts = main.split(/(&&|&.)/);
  for (const p of parts) {
    if (p === '&&') label.append('&');
    else if (p.length === 2 && p[0] === '&') label.append(el('u', '', p[1]));
    else if (p) label.append(p);
  }
  const out = document.createDocumentFragment();
  out.append(label);
  if (keys) out.append(el('span', 'keys', keys));
  return out;
}

// An address the program asks the page to open (a browser link): http and
// https only, in a new tab without opener or referrer.
on('open', (m) => {
  if (/^https?:\/\//i.test(m.url)) window.open(m.url, '_blank', 'noopener,noreferrer');
});
