// A browser's sign-in while a local process without the secrets floods the
// server, one flood kind at a time (sockets that send nothing, a slowloris,
// requests without the cookie, WebSockets upgraded with the cookie alone),
// N sockets each, every one opened again as soon as the server closes it.
//
// Each try: the flood runs for a second, then a new page opens the printed
// address; timed from the start of the navigation to the moment the Results
// pane shows its rows (polled every 20 ms), with a limit after which the try
// counts as never shown.  Prints per kind the shown count, the median, the
// quartiles and the longest time, and how many of the page's requests
// failed (a connection the browser had to make again or gave up on).
//
//   NODE_PATH=build-test/webui-node/node_modules taskset -c 6,7 \
//     node bench/webui_signin_flood.js [path/to/zanto] [tries] [N] [limit ms]
// (playwright-core as ./dev test installs it; Debian's chromium-headless-shell.)
'use strict';

const path = require('node:path');

const root = path.join(__dirname, '..');
process.env.ZANTO_BINARY = path.resolve(process.argv[2] || path.join(root, 'build', 'zanto'));
const TRIES = Number(process.argv[3] || 20);
const N = Number(process.argv[4] || 200);
const LIMIT = Number(process.argv[5] || 15000);
const { Session, flood, floodKinds, sleep } = require(path.join(root, 'tests', 'webui', 'support.js'));

const summary = (xs) => {
  if (!xs.length) return 'none shown';
  const s = [...xs].sort((a, b) => a - b), at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return `median ${at(0.5)} ms (quartiles ${at(0.25)} to ${at(0.75)}, longest ${s[s.length - 1]})`;
};

// Opens the address in a new page; the time until its rows show, or null.
async function signIn(s, failures) {
  const page = await s.context.newPage();
  page.on('requestfailed', (r) => failures.push(`${r.url().replace(/\?.*/, '')}: ${r.failure()?.errorText}`));
  const wsAt = {};
  page.on('websocket', (w) => {
    wsAt.open = Date.now();
    w.once('framereceived', () => { wsAt.first = Date.now(); });
  });
  const t0 = Date.now();
  let ms = null;
  try {
    await page.goto(s.url, { timeout: LIMIT, waitUntil: 'commit' });
    await page.waitForSelector('.panel.results .pane .row', { timeout: Math.max(1, LIMIT - (Date.now() - t0)) });
    ms = Date.now() - t0;
    if (process.env.SHOW_STEPS) {
      const steps = await page.evaluate(() => performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'))
        .map((e) => `${e.name.replace(/^.*\//, '').replace(/\?.*/, '')} ${Math.round(e.startTime)}+${Math.round(e.connectEnd - e.startTime)}c+${Math.round(e.responseEnd - e.startTime)}`));
      console.log(`  ${ms} ms: ${steps.join(', ')}; ws ${wsAt.open - t0}/${wsAt.first - t0}`);
    }
  } catch (e) {
    const notice = await page.textContent('#notice').catch(() => '');
    failures.push(`never shown: ${e.message.split('\n')[0]}${notice ? ` (notice: ${notice})` : ''}`);
  }
  return { page, ms };
}

(async () => {
  const s = new Session();
  await s.start();
  try {
    const kinds = await floodKinds(s, { silent: N, others: N });
    for (const kind of kinds) {
      const times = [], failures = [];
      for (let i = 0; i < TRIES; ++i) {
        const f = flood(s.port, kind.n, kind.first, kind.trickle);
        let page = null;
        try {
          await sleep(1000);
          const r = await signIn(s, failures);
          page = r.page;
          if (r.ms !== null) times.push(r.ms);
        } finally {
          f.stop();
        }
        const older = s.page;
        if (page && !page.isClosed()) s.page = page;
        if (older !== s.page) await older.close().catch(() => {});
        await sleep(500);
      }
      console.log(`${kind.name} (N = ${kind.n}): shown ${times.length}/${TRIES}, ${summary(times)}; ` +
        `${failures.length} failed request(s)`);
      const counts = new Map();
      for (const f of failures) counts.set(f, (counts.get(f) || 0) + 1);
      for (const [f, n] of counts) console.log(`    ${n} x ${f}`);
    }
    // The last page still works.
    if (!s.page.isClosed()) {
      await s.run('display 6*7');
      await s.row('42');
    }
  } finally {
    await s.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
