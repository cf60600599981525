// The page's core: the one WebSocket to the program, the table of message
// handlers every view adds to, and small helpers.  The page decides nothing:
// views show what the program sends and report input.  A view lives in its
// own module, imports what it needs from here and registers its handlers
// with on(); app.js imports every view.
import { pageKey, NOT_SIGNED_IN, SIGN_IN_TEXT } from './signin.js';

export const desk = document.getElementById('desk');
const notice = document.getElementById('notice');
const handlers = new Map();     // message kind -> [handler]
const binaryHandlers = [];
let ws = null;
let ended = false;

// Adds a handler of the program's messages of kind t.
export function on(t, fn) {
  if (!handlers.has(t)) handlers.set(t, []);
  handlers.get(t).push(fn);
}
// Adds a handler of binary messages (graph frames).
export function onBinary(fn) { binaryHandlers.push(fn); }

export function send(obj) {
  if (ws && ws.readyState === WebSocket.OPEN) ws.send(JSON.stringify(obj));
}
// The size of a message as it would be sent, in bytes.
export function messageBytes(obj) { return bytes(JSON.stringify(obj)); }

export function showNotice(text) {
  notice.textContent = text;
  notice.classList.remove('hidden');
}

export function connect() {
  ws = new WebSocket(`ws://${location.host}/ws`);
  ws.binaryType = 'arraybuffer';
  // The key first: the program hears nothing else before it.
  ws.addEventListener('open', () => { ws.send(pageKey); sendScreen(); });
  ws.addEventListener('message', (ev) => {
    if (typeof ev.data !== 'string') {
      for (const fn of binaryHandlers) fn(ev.data);
      return;
    }
    const m = JSON.parse(ev.data);
    for (const fn of handlers.get(m.t) || []) fn(m);
  });
  ws.addEventListener('close', (ev) => {
    if (!ended) {
      if (ev.code === NOT_SIGNED_IN) showNotice(SIGN_IN_TEXT);
      else showNotice('The connection to Zanto was closed. Reload the page to show it again.');
    }
    goInactive();
  });
}
on('replaced', () => { ended = true; showNotice('Zanto is shown in another page now.'); goInactive(); });
on('ended', () => { ended = true; showNotice('Zanto has ended.'); goInactive(); });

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
const swallow = (ev) => { if (inactive) { ev.preventDefault(); ev.stopImmediatePropagation(); } };
for (const type of ['keydown', 'keypress', 'keyup', 'beforeinput', 'paste']) window.addEventListener(type, swallow, true);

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
  if (adv > pitch) size = Math.max(1, size * pitch / adv);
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
  let b = 0, i = 0;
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
