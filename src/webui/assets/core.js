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
    if (ended) return;
    if (ev.code === NOT_SIGNED_IN) showNotice(SIGN_IN_TEXT);
    else showNotice('The connection to Zanto was closed. Reload the page to show it again.');
  });
}
on('replaced', () => { ended = true; showNotice('Zanto is shown in another page now.'); });
on('ended', () => { ended = true; showNotice('Zanto has ended.'); });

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
