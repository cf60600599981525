// The page's key, and the one WebSocket to the program that it signs in.
// The printed address carries it in its fragment, which a
// browser never sends to any server: a server on another port of 127.0.0.1,
// which receives this page's cookie too, never learns it.  The page keeps it
// in its own origin's session storage (a reload finds it there), takes it
// out of the address bar, and sends it as its first WebSocket message; the
// program hears no socket whose first message is not the key.
const STORE = 'zanto-key';

function takeKey() {
  const fromAddress = location.hash.slice(1);
  if (/^[0-9a-f]{32}$/.test(fromAddress)) {
    try {
      sessionStorage.setItem(STORE, fromAddress);
      history.replaceState(null, '', location.pathname + location.search);
    } catch (e) {
      /* no storage: the key stays in the address for a reload */
    }
    return fromAddress;
  }
  try {
    return sessionStorage.getItem(STORE) || '';
  } catch (e) {
    return '';
  }
}

export const pageKey = takeKey();
// The close code of a socket whose first message was not the key.
export const NOT_SIGNED_IN = 4003;
export const SIGN_IN_TEXT =
  'Zanto does not know this page. To show Zanto here, open the address Zanto printed when it started.';

// The socket is opened as soon as the page starts (this module is the page's
// first file, asked for before every other), not after every view's module
// has loaded: a server busy with other connections answers each new one only
// in turn, and the socket's turn then comes while the modules load.  The key
// is its first message.  What the program sends before core.js takes the
// socket is kept, in order, and handed over then (take).
export const socket = new WebSocket(`ws://${location.host}/ws`);
socket.binaryType = 'arraybuffer';

const early = []; // [type, event] before take()
let taker = null;
const keep = (type) => (ev) => (taker ? taker(type, ev) : early.push([type, ev]));
socket.addEventListener('open', () => socket.send(pageKey));
for (const type of ['open', 'message', 'close']) socket.addEventListener(type, keep(type));

// Hands every event of the socket, those that came before this call first,
// to fn(type, event); type is 'open', 'message' or 'close'.
export function take(fn) {
  taker = fn;
  for (const [type, ev] of early.splice(0)) fn(type, ev);
}
