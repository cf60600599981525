// The page's key.  The printed address carries it in its fragment, which a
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
