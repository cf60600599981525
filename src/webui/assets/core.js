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
// program's answers can say which input they follow.  Input goes at once, in
// the order it happens: nothing is held on the page but what comes before
// the socket has opened, which goes, in order, as soon as it opens.  Input
// that finds the socket closed cannot go: the page says so.
const unsent = [];
let opened = false; // the socket's opening handled here (the page's size sent)
export function send(obj) {
  const input = numbered(obj);
  if (input) {
    if (obj.seq === undefined) obj.seq = nextSeq();
    else lastSeq = Math.max(lastSeq, obj.seq);
    // Only a run of keys echoed into one field lets the page echo the next.
    if (!obj.echo) echoBroken = true;
    unanswered.push({ seq: obj.seq, shows: obj.shows, echoed: !!obj.echo });
    delete obj.echo;
    delete obj.shows;
  }
  const state = socket.readyState;
  if (state === WebSocket.OPEN && opened) socket.send(JSON.stringify(obj));
  else if (state === WebSocket.OPEN || state === WebSocket.CONNECTING) unsent.push(JSON.stringify(obj));
  else if (input && !ended) notSent();
}
function notSent() {
  showNotice('The connection to Zanto was closed before the last input reached it. Reload the page to show it again.');
  goInactive();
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
    if (type === 'open') {
      opened = true;
      sendScreen();
      for (const m of unsent.splice(0)) socket.send(m);
    } else if (type === 'message') receive(ev);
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

// ---- The program's focus ---------------------------------------------------------------
// The program holds the focus: each flush of its state ends with the number
// of the latest input it has answered and the window that has its focus.
// When all the page's input is answered the page shows that focus (each view
// says which of its elements stands for a window) and the program's text
// and selection of every field (settle hooks).
// (Moves of the mouse, the wheel, scroll bars and drags move no focus and
// are not numbered, so that hovering leaves the page settled.)
const INPUT = new Set([
  'in',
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
export let programFocus = 0;
// Whether the program holds a menu of the bar open (its menu bar's message,
// which comes before the sync of the same flush, says so).
export const programMenu = { open: false };
export const nextSeq = () => ++lastSeq;
// Whether the program has answered all the page's input.
export const settled = () => answered >= lastSeq;
// Whether input other than keys echoed into one field is unanswered, and that field.
let echoBroken = false;
let echoField = null;
// The page's input not yet answered, in order: each with the field and text
// a printable key typed into a field would show there (shows), and whether
// it is shown.
let unanswered = [];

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
// A box, a file dialog or a popup menu of the page's own has the keys
// meanwhile (keys typed while a menu of the bar is open go to the program,
// whose open menu takes them).
const pageOwnsKeys = () => !!document.querySelector('#requests:not(.hidden) > *, .menupopup:not(.bar)');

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
    // A window the page draws no element for (a frame).
    syncingFocus = true;
    try {
      a.blur();
    } finally {
      syncingFocus = false;
    }
  }
}

// The text and selection the page itself last put in a field (the program's
// state shown, a key echoed).  The select event such a change makes comes
// later, when the program may have taken more keys: sent back then as the
// person's edit, that older state would undo them.  A field found as the page
// left it was changed by nobody else.
const shownState = new WeakMap();
export function noteShown(f) {
  shownState.set(f, [f.value, f.selectionStart, f.selectionEnd]);
}
export function changedByPerson(f) {
  const s = shownState.get(f);
  return !s || s[0] !== f.value || s[1] !== f.selectionStart || s[2] !== f.selectionEnd;
}
// How a view sends a field's selection made on the page (the mouse's, a
// tool's).  Its select event may come after keys typed next: the selection
// goes first, before any key or text for that field (sendSelection).
const selectionSenders = new WeakMap();
export function onSelection(f, fn) {
  selectionSenders.set(f, fn);
}
export function sendSelection(f) {
  const fn = selectionSenders.get(f);
  if (!fn || !changedByPerson(f)) return;
  fn();
  noteShown(f);
}

// What views show of the program's state once all the page's input is
// answered: the text and selection of their fields.
const settleHooks = [];
export function onSettled(fn) {
  settleHooks.push(fn);
}

on('sync', (m) => {
  answered = Math.max(answered, m.seq);
  programFocus = m.focus;
  unanswered = unanswered.filter((e) => e.seq > answered);
  if (settled()) {
    echoBroken = false;
    echoField = null;
    for (const fn of settleHooks) fn();
    showFocus();
  } else {
    catchUp();
  }
});

// Keys typed while input before them was unanswered (the Enter of a command
// that then runs, whose keys wait for its end) are shown once that input is
// answered, when all input still unanswered is such keys for the field of
// the program's focus: the program's text as it answered, then those keys.
function catchUp() {
  if (!unanswered.length || unanswered.every((e) => e.echoed)) return;
  const t = focusElement(programFocus);
  if (!unanswered.every((e) => e.shows && e.shows.t === t) || !echoable(t)) return;
  for (const fn of settleHooks) fn();
  for (const e of unanswered) {
    t.setRangeText(e.shows.text, t.selectionStart, t.selectionEnd, 'end');
    e.echoed = true;
  }
  noteShown(t);
  echoField = t;
  echoBroken = false;
}

// ---- Keys: every one to the program's focus --------------------------------------------
// Every key goes to the program at once, in the order typed, as the key (its
// code and modifiers) with the character it makes, for the program's focus:
// the program takes it only once everything before it has been handled and
// gives it to the window that has the focus then, so that a key typed after
// a Tab, an Enter or a click goes where that left the focus, however fast it
// came.  Editing keys are the program's edit controls' own; the page shows
// their text and selection as the program sends them.  Nothing waits on the
// page, on a timer or otherwise, and nothing is typed again.
// The page keeps: the keys of its own boxes, popup menus and file dialogs; a
// paste (the browser's paste event carries the clipboard's text, which goes
// to the focus in its turn); the browser's copy of what a field shows,
// besides the program's own copy; a drop-down list's choosing keys, whose
// choices go as such; an input method's text.  Alt with a letter and Space
// go to the program like every other key: it decides what they do.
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
const isField = (t) =>
  (t instanceof HTMLInputElement && (t.type === 'text' || t.type === 'password')) || t instanceof HTMLTextAreaElement;
const printable = (ev) => [...ev.key].length === 1;
// AltGr on some keyboards reports Ctrl and Alt with the character it makes.
const altGr = (ev) => ev.ctrlKey && ev.altKey && printable(ev);

// The character a key makes, as the program's keyboard translation makes it:
// a printable key its text; Enter, Tab, Esc and Backspace their control
// characters (Ctrl+Backspace 127); Ctrl with a letter its control character.
function charOf(ev) {
  if (altGr(ev)) return ev.key.codePointAt(0);
  if (ev.altKey) return 0;
  if (printable(ev)) {
    if (!ev.ctrlKey) return ev.key.codePointAt(0);
    const c = ev.key.toUpperCase().charCodeAt(0);
    return c >= 65 && c <= 90 ? c - 64 : 0;
  }
  switch (ev.key) {
    case 'Enter':
      return ev.ctrlKey ? 10 : 13;
    case 'Tab':
      return ev.ctrlKey ? 0 : 9;
    case 'Escape':
      return 27;
    case 'Backspace':
      return ev.ctrlKey ? 127 : 8;
    default:
      return 0;
  }
}
const isLetter = (ev, ...ls) => ls.includes(ev.key.toLowerCase());
const pasteKey = (ev) =>
  !ev.altKey &&
  ((ev.ctrlKey && !ev.shiftKey && isLetter(ev, 'v')) || (ev.shiftKey && !ev.ctrlKey && ev.key === 'Insert'));
const copyKey = (ev) => ev.ctrlKey && !ev.altKey && !ev.shiftKey && (isLetter(ev, 'c') || ev.key === 'Insert');
const cutKey = (ev) =>
  !ev.altKey &&
  ((ev.ctrlKey && !ev.shiftKey && isLetter(ev, 'x')) || (ev.shiftKey && !ev.ctrlKey && ev.key === 'Delete'));
// Keys whose work the browser does for the program's control: a drop-down
// list chooses with its keys.  (Space goes to the program like any key: the
// control that has the program's focus when it is taken clicks, whatever
// the page's focus shows meanwhile.)
function browserKey(ev) {
  const t = ev.target;
  return t instanceof HTMLSelectElement && ![9, 13, 27].includes(ev.keyCode) && !isAccelerator(ev);
}
// The browser clicks a button or check box on Space's release: the program
// has had the key already.
const clickable = (t) =>
  t instanceof HTMLButtonElement || (t instanceof HTMLInputElement && (t.type === 'checkbox' || t.type === 'radio'));
document.addEventListener(
  'keyup',
  (ev) => {
    if (ev.isTrusted && ev.key === ' ' && clickable(ev.target) && !pageOwnsKeys()) ev.preventDefault();
  },
  true,
);
// Whether a printable key may be shown at once in field t: t stands for the
// program's focus, no --more-- waits, and every input still unanswered is a
// key shown so in t.  The program's text and selection replace it once all
// is answered.
function echoes(t) {
  if (!echoable(t) || t !== focusElement(programFocus)) return false;
  return settled() || (!echoBroken && echoField === t);
}
// (Nor while the program holds a menu of the bar open, shown or not yet:
// its keys are the menu's.)
function echoable(t) {
  if (!isField(t) || t.readOnly || t.disabled || t.type === 'password' || programMenu.open) return false;
  return !document.querySelector('#more:not(.hidden), .menupopup.bar');
}

// Ctrl+Break (Pause with Ctrl, which some systems report as Cancel) goes to
// the program's break check at once, never through its input queue, from
// whichever element has the page's focus; it moves no focus.
const isBreak = (ev) => ev.ctrlKey && (ev.keyCode === 3 || ev.keyCode === 19 || ev.key === 'Cancel');
window.addEventListener(
  'keydown',
  (ev) => {
    if (!ev.isTrusted || inactive || !isBreak(ev)) return;
    ev.preventDefault();
    ev.stopImmediatePropagation();
    send({ t: 'key', w: programFocus || 1, vk: 3, shift: false, ctrl: true, alt: false });
  },
  true,
);

// (On the document, so that the menu bar's keys, taken on the window first,
// stay the page's.)
document.addEventListener(
  'keydown',
  (ev) => {
    if (!ev.isTrusted || inactive || ev.defaultPrevented || ev.metaKey) return;
    if (ev.isComposing || ev.keyCode === 229 || MODIFIERS.has(ev.key)) return;
    if (pageOwnsKeys() || browserKey(ev) || pasteKey(ev)) return;
    ev.stopPropagation();
    // The browser's copy of what the field shows (a cut's text is put on the
    // clipboard below, the field's text stays the program's).
    if (!copyKey(ev) && !cutKey(ev)) ev.preventDefault();
    const ch = charOf(ev);
    const vk = ev.keyCode > 0 && ev.keyCode < 255 ? ev.keyCode : 0;
    if (!vk && !ch) return;
    const plain = altGr(ev) || (!ev.ctrlKey && !ev.altKey);
    const msg = { t: 'in', shift: ev.shiftKey, ctrl: ev.ctrlKey && !altGr(ev), alt: ev.altKey && !ev.ctrlKey };
    if (vk) msg.vk = vk;
    if (ch) msg.ch = ch;
    const t = ev.target;
    sendSelection(t);
    if (plain && ch >= 32 && ch !== 127 && isField(t)) {
      msg.shows = { t, text: String.fromCodePoint(ch) };
      if (echoes(t)) {
        t.setRangeText(msg.shows.text, t.selectionStart, t.selectionEnd, 'end');
        noteShown(t);
        echoField = t;
        msg.echo = true;
      }
    }
    send(msg);
  },
  true,
);
document.addEventListener(
  'cut',
  (ev) => {
    const t = ev.target;
    if (!ev.isTrusted || inactive || pageOwnsKeys() || !isField(t) || !ev.clipboardData) return;
    ev.preventDefault();
    ev.clipboardData.setData('text/plain', t.value.slice(t.selectionStart, t.selectionEnd));
  },
  true,
);
// Text that comes without a key (typed by an assistive tool, dropped) goes
// to the focus as text; an input method's composed text is the field's.
document.addEventListener(
  'beforeinput',
  (ev) => {
    if (!ev.isTrusted || inactive || ev.isComposing || pageOwnsKeys()) return;
    const t = ev.inputType;
    if (!(t === 'insertText' || t === 'insertReplacementText' || t === 'insertFromDrop') || !ev.data) return;
    ev.preventDefault();
    sendSelection(ev.target);
    send({ t: 'in', text: ev.data });
  },
  true,
);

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
