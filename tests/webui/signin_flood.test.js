// Signing in while a local process without the secrets floods the server:
// sockets that connect and send nothing, a slowloris (a request head a line
// at a time), complete requests without the cookie, and WebSockets upgraded
// with the cookie alone that never send the key, each opened again as soon
// as the server closes it.  A new browser page still loads from the printed
// address and runs a command.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const { sessionTest, sleep } = require('./support.js');

// Opens n sockets to port, each writing first once connected (and, for a
// slowloris, a header line each half second), reading and dropping what
// arrives, and connecting again when the server closes it.  Stops when told
// to, and after two minutes in any case.
function flood(port, n, first, trickle) {
  const socks = new Set();
  let stopped = false;
  const open = () => {
    if (stopped) return;
    const c = net.connect(port, '127.0.0.1');
    socks.add(c);
    c.on('connect', () => { if (first) c.write(first); });
    c.on('data', () => {});
    c.on('error', () => {});
    c.on('close', () => { socks.delete(c); open(); });
  };
  for (let i = 0; i < n; ++i) open();
  const lines = trickle ? setInterval(() => {
    for (const c of socks) if (!c.connecting && !c.destroyed) c.write('X-Flood: 1\r\n');
  }, 500) : null;
  const stop = () => {
    stopped = true;
    clearInterval(lines);
    clearTimeout(limit);
    for (const c of socks) c.destroy();
  };
  const limit = setTimeout(stop, 120000);
  return { stop };
}

sessionTest(test, 'a new page loads from the printed address under a flood of each kind', async (s) => {
  const host = `Host: 127.0.0.1:${s.port}\r\n`;
  const cookie = (await s.context.cookies()).find((c) => c.name === `zanto_session_${s.port}`);
  assert.ok(cookie, 'the page signed in');
  const kinds = [
    { name: 'sockets that send nothing', n: 200, first: '' },
    { name: 'a slowloris', n: 66, first: `GET / HTTP/1.1\r\n${host}`, trickle: true },
    { name: 'requests without the cookie', n: 66, first: `GET / HTTP/1.1\r\n${host}\r\n` },
    { name: 'upgrades with the cookie alone', n: 66,
      first: `GET /ws HTTP/1.1\r\n${host}Upgrade: websocket\r\nConnection: Upgrade\r\n` +
        'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n' +
        `Origin: http://127.0.0.1:${s.port}\r\nCookie: ${cookie.name}=${cookie.value}\r\n\r\n` },
  ];
  for (const [i, kind] of kinds.entries()) {
    const f = flood(s.port, kind.n, kind.first, kind.trickle);
    try {
      await sleep(1000);  // the flood fills the server's connections first
      // A new page from the printed address replaces the older, which is closed.
      const older = s.page;
      s.page = await s.newPage().catch((e) => assert.fail(`${kind.name}: ${e.message}`));
      await older.close();
      await s.run(`display ${i + 2}*1000`);
      await s.row(`${(i + 2) * 1000}`);
    } finally {
      f.stop();
    }
  }
});
