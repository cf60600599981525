// Signing in while a local process without the secrets floods the server:
// sockets that connect and send nothing, a slowloris (a request head a line
// at a time), complete requests without the cookie, and WebSockets upgraded
// with the cookie alone that never send the key, each opened again as soon
// as the server closes it.  A new browser page still loads from the printed
// address and runs a command.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { sessionTest, sleep, flood, floodKinds } = require('./support.js');

sessionTest(test, 'a new page loads from the printed address under a flood of each kind', async (s) => {
  const kinds = await floodKinds(s, { silent: 200, others: 66 });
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

// The same at 200 sockets of every kind, with the page's load watched: the
// sign-in's redirect and the page's files go over connections the browser
// keeps (each new connection waits its turn behind the flood's in the
// system's queue, so a load that opened one per file took seconds), every
// module is asked for at once from the page's head, and the rows show.
sessionTest(test, 'a page load under a flood of 200 of each kind waits for few connections', async (s) => {
  const kinds = await floodKinds(s, { silent: 200, others: 200 });
  const times = [];
  for (const kind of kinds) {
    const f = flood(s.port, kind.n, kind.first, kind.trickle);
    let requests = 0, reused = 0;
    const modules = new Set();
    try {
      await sleep(1000); // the flood fills the server's connections first
      const older = s.page;
      const start = Date.now();
      s.page = await s.newPage(async (p) => {
        const cdp = await p.context().newCDPSession(p);
        const count = (r) => {
          if (!r || !r.url.startsWith(s.origin)) return;
          ++requests;
          if (r.connectionReused) ++reused;
          if (r.url.endsWith('.js')) modules.add(r.url.replace(/^.*\//, ''));
        };
        cdp.on('Network.requestWillBeSent', (e) => count(e.redirectResponse));
        cdp.on('Network.responseReceived', (e) => count(e.response));
        await cdp.send('Network.enable');
      }).catch((e) => assert.fail(`${kind.name}: ${e.message}`));
      times.push(`${kind.name}: ${Date.now() - start} ms, ${reused} of ${requests} requests on a kept connection`);
      await older.close();
      // Today's page asks for 16 files and the sign-in's redirect.
      assert.ok(requests >= 17, `${kind.name}: ${requests} requests`);
      assert.ok(reused * 4 >= requests, `${kind.name}: ${reused} of ${requests} requests on a kept connection`);
      const fromHead = await s.page.$$eval('link[rel=modulepreload], head script[type=module]',
        (ls) => ls.map((l) => (l.href || l.src).replace(/^.*\//, '')));
      for (const m of modules) assert.ok(fromHead.includes(m), `${m} is asked for from the page's head`);
      await s.run('display 7*11');
      await s.row('77');
    } finally {
      f.stop();
    }
  }
  console.log(times.join('\n'));
});

// The socket does not wait for the views' modules: a page whose last module
// is held back has its socket open, and the program has heard its key,
// before that module arrives; the page then works as usual.
sessionTest(test, 'a new page connects its socket while its modules still load', async (s) => {
  const older = s.page;
  let released = false, socketAt = null, socketBeforeRelease = false;
  s.page = await s.newPage(async (p) => {
    p.on('websocket', () => {
      socketAt = Date.now();
      socketBeforeRelease = !released;
    });
    await p.route('**/assets/doedit.js', async (route) => {
      // Held until the socket exists (or 5 s pass): a page that connects only
      // after all its modules would wait here the whole time.
      const start = Date.now();
      while (socketAt === null && Date.now() - start < 5000) await sleep(20);
      released = true;
      await route.continue();
    });
  });
  await older.close();
  assert.ok(socketBeforeRelease, 'the socket was opened while a module was still on its way');
  await s.run('display 3*13');
  await s.row('39');
});
