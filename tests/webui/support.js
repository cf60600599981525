// What every browser test of the web view shares: the real program started
// with --web in a scratch folder of its own, Debian's headless Chromium
// driven by playwright-core, and the page's state read from its DOM.
//
// The scratch folder (the program's config directory, its temporary files
// and working directory, and the browser's profile) is removed when the
// session closes, also when a test fails.  A failing page's screenshot is
// kept in ZANTO_WEBUI_FAILURES (the build tree), never in the source tree.
'use strict';

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const BINARY = process.env.ZANTO_BINARY;
const BROWSER = process.env.ZANTO_CHROMIUM || '/usr/bin/chromium-headless-shell';
// The browser may contact nothing but the program's own server.
const BROWSER_ARGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-default-apps', '--disable-extensions', '--no-default-browser-check',
  '--disable-features=Translate,OptimizationHints,MediaRouter'];
// Generous: CI may run the sanitizer build on two busy cores.
const WAIT = 30000;

function sleep(ms) { return new Promise((r) => setTimeout(r, ms)); }

// Polls fn until it returns a truthy value or ms pass.
async function until(fn, what, ms = WAIT) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    try { last = await fn(); } catch (e) { last = undefined; }
    if (last) return last;
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// What a page and the program have said of the page's input, read from the
// page's socket: the number of the latest input the page sent, the latest
// the program has answered, the input whose work the program is still at
// (0: none), and how long the longest work since lastWork was reset took
// from its input to its end, in ms.  A new socket (a reload) starts the
// count again.
const wires = new WeakMap();
function watchInput(page) {
  const wire = { sent: 0, answered: 0, work: 0, lastWork: 0 };
  const sentAt = new Map();
  const parse = (payload) => {
    try { return typeof payload === 'string' ? JSON.parse(payload) : null; } catch (e) { return null; }
  };
  page.on('websocket', (ws) => {
    Object.assign(wire, { sent: 0, answered: 0, work: 0 });
    sentAt.clear();
    ws.on('framesent', (f) => {
      const m = parse(f.payload);
      if (m && typeof m.seq === 'number') {
        wire.sent = Math.max(wire.sent, m.seq);
        sentAt.set(m.seq, Date.now());
      }
    });
    ws.on('framereceived', (f) => {
      const m = parse(f.payload);
      if (m && m.t === 'sync') {
        wire.answered = Math.max(wire.answered, m.seq);
        const work = m.work || 0;
        if (wire.work && work !== wire.work && sentAt.has(wire.work))
          wire.lastWork = Math.max(wire.lastWork, Date.now() - sentAt.get(wire.work));
        wire.work = work;
      }
    });
  });
  wires.set(page, wire);
}

// A session: the program, a browser and its page.
class Session {
  constructor() {
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zwb-'));
    this.proc = null;
    this.context = null;
    this.page = null;
    this.port = 0;
    this.url = '';
    this.requests = [];   // every URL the browser asked for
    this.exited = null;
    this.savedTmp = undefined;
  }

  async start() {
    assert.ok(BINARY, 'ZANTO_BINARY names the program');
    for (const d of ['cfg', 'tmp', 'work', 'chrome']) fs.mkdirSync(path.join(this.dir, d));
    const urlFile = path.join(this.dir, 'url');
    const env = { ...process.env, ZANTO_CONFIG_DIR: path.join(this.dir, 'cfg'),
      ZANTOTMP: path.join(this.dir, 'tmp'), TMPDIR: path.join(this.dir, 'tmp') };
    const out = fs.openSync(path.join(this.dir, 'out.txt'), 'w');
    this.proc = spawn(BINARY, ['-q', '--web', '--port', '0', '--url-file', urlFile],
      { cwd: path.join(this.dir, 'work'), env, stdio: ['ignore', out, out] });
    fs.closeSync(out);
    this.exited = new Promise((resolve) => this.proc.on('exit', (code, sig) => resolve({ code, sig })));
    this.url = await until(() => {
      const t = fs.existsSync(urlFile) ? fs.readFileSync(urlFile, 'utf8') : '';
      return t.endsWith('\n') ? t.trim() : null;
    }, 'the address file');
    this.port = Number(new URL(this.url).port);
    // The browser's and the driver's own temporary files go into the scratch
    // folder too, so that nothing is left behind if a run is killed.
    this.savedTmp = { value: process.env.TMPDIR };
    process.env.TMPDIR = path.join(this.dir, 'tmp');
    this.context = await chromium.launchPersistentContext(path.join(this.dir, 'chrome'), {
      executablePath: BROWSER, headless: true, args: BROWSER_ARGS,
      viewport: { width: 1024, height: 768 },
    });
    this.context.on('request', (r) => this.requests.push(r.url()));
    this.context.on('websocket', (w) => this.requests.push(w.url()));
    this.page = this.context.pages()[0] || await this.context.newPage();
    this.page.on('websocket', (w) => this.requests.push(w.url()));
    watchInput(this.page);
    await this.open(this.page);
    return this;
  }

  get origin() { return `http://127.0.0.1:${this.port}`; }

  // Loads the printed address in page and waits for the desk.
  async open(page) {
    await page.goto(this.url);
    await page.waitForSelector('.cmdline', { timeout: WAIT });
    await page.waitForSelector('.panel.results .pane .row', { timeout: WAIT });
  }

  // A new page loading the printed address; prepare(page), when given, runs
  // before the load (to watch it).
  async newPage(prepare) {
    const p = await this.context.newPage();
    p.on('websocket', (w) => this.requests.push(w.url()));
    watchInput(p);
    if (prepare) await prepare(p);
    await this.open(p);
    return p;
  }

  // Whether the program has answered every input the page sent and ended
  // the work any of it set going.
  inputAnswered(page = this.page) {
    const w = wires.get(page);
    return !!w && w.answered >= w.sent && !w.work;
  }

  // The longest the program took for work an input set going (from the
  // input to the work's end, in ms) since the last call.
  takeLongestWork(page = this.page) {
    const w = wires.get(page);
    const ms = w ? w.lastWork : 0;
    if (w) w.lastWork = 0;
    return ms;
  }

  // The Results pane's rows as texts.
  rows(page = this.page) {
    return page.$$eval('.panel.results .pane .row', (ds) => ds.map((d) => d.textContent.replace(/\u00a0/g, ' ')));
  }

  // Waits for a row whose text is text (trailing blanks ignored); returns its element.
  async row(text, page = this.page) {
    await until(async () => (await this.rows(page)).some((r) => r.trimEnd() === text),
      `a row "${text}" (rows: ${JSON.stringify((await this.rows(page).catch(() => [])).slice(-8))})`);
    const all = await page.$$('.panel.results .pane .row');
    for (let i = all.length - 1; i >= 0; --i)
      if ((await all[i].textContent()).replace(/\u00a0/g, ' ').trimEnd() === text) return all[i];
    return null;
  }

  // Types a line into the Command line as a person does, and presses Enter.
  async type(line, page = this.page) {
    const input = page.locator('.cmdline');
    await input.click();
    await input.fill('');
    await input.pressSequentially(line);
    await input.press('Enter');
  }

  // Runs a line and waits for its echo.
  async run(line, page = this.page) {
    await this.type(line, page);
    await this.row(`. ${line}`, page);
  }

  // Ends the program with exit, then by its PID; closes the browser and
  // removes the scratch folder.
  async close() {
    try {
      if (this.page && this.proc.exitCode === null && this.proc.signalCode === null) {
        await this.type('exit, clear').catch(() => {});
        // At most five seconds; the timer goes when the program ends first,
        // else node keeps it and the file's process runs on until it fires.
        let timer;
        await Promise.race([this.exited, new Promise((r) => { timer = setTimeout(r, 5000); })]);
        clearTimeout(timer);
      }
    } finally {
      if (this.proc && this.proc.exitCode === null && this.proc.signalCode === null) {
        this.proc.kill('SIGKILL');
        await this.exited;
      }
      if (this.context) await this.context.close().catch(() => {});
      if (this.savedTmp) {
        if (this.savedTmp.value === undefined) delete process.env.TMPDIR;
        else process.env.TMPDIR = this.savedTmp.value;
      }
      fs.rmSync(this.dir, { recursive: true, force: true });
    }
  }

  // Keeps a screenshot of the page (and the program's output) when a test fails.
  async keepFailure(name) {
    const dest = process.env.ZANTO_WEBUI_FAILURES;
    if (!dest || !this.page) return;
    fs.mkdirSync(dest, { recursive: true });
    const base = path.join(dest, name.replace(/[^A-Za-z0-9]+/g, '_'));
    await this.page.screenshot({ path: `${base}.png` }).catch(() => {});
    try { fs.copyFileSync(path.join(this.dir, 'out.txt'), `${base}.out.txt`); } catch (e) { /* none */ }
  }
}

// A test with a session of its own: started before, closed after, and a
// screenshot kept when it fails.
function sessionTest(t, name, fn) {
  t(name, async () => {
    const s = new Session();
    try {
      await s.start();
      await fn(s);
    } catch (e) {
      await s.keepFailure(name);
      throw e;
    } finally {
      await s.close();
    }
  });
}

// One program and one browser for every test of a file (quicker than a
// session each): started before the first test, closed after the last; a
// failing test keeps its screenshot.  Returns the file's test function.
function sharedSession(t, before, after) {
  const s = new Session();
  before(async () => { await s.start(); });
  after(async () => { await s.close(); });
  // opts: node:test's options of one test ({ todo: 'why' } runs it and
  // reports its failure without failing the file).
  return (name, fn, opts = {}) => t(name, opts, async () => {
    try {
      await fn(s);
    } catch (e) {
      await s.keepFailure(name);
      throw e;
    }
  });
}

// ---- A loaded machine ------------------------------------------------------------------
// Four busy loops, as a loaded machine runs beside the program; returns what
// stops them.  LOADS: each test of a behaviour runs idle and loaded.
function busyLoops() {
  const kids = [];
  for (let i = 0; i < 4; ++i) kids.push(spawn(process.execPath, ['-e', 'for (;;);'], { stdio: 'ignore' }));
  return () => kids.forEach((k) => k.kill('SIGKILL'));
}
const LOADS = [['idle', null], ['loaded', busyLoops]];

// ---- A flood of peers without the secrets -------------------------------------------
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

// The four kinds of flood a local process without the secrets can send, n
// sockets each (counts.silent for the first kind, counts.others for the
// rest): sockets that send nothing, a slowloris, complete requests without
// the cookie, and WebSockets upgraded with the page's cookie (which any
// local web server the browser visits receives too) that never send the key.
async function floodKinds(s, counts) {
  const host = `Host: 127.0.0.1:${s.port}\r\n`;
  const cookie = (await s.context.cookies()).find((c) => c.name === `zanto_session_${s.port}`);
  assert.ok(cookie, 'the page signed in');
  return [
    { name: 'sockets that send nothing', n: counts.silent, first: '' },
    { name: 'a slowloris', n: counts.others, first: `GET / HTTP/1.1\r\n${host}`, trickle: true },
    { name: 'requests without the cookie', n: counts.others, first: `GET / HTTP/1.1\r\n${host}\r\n` },
    { name: 'upgrades with the cookie alone', n: counts.others,
      first: `GET /ws HTTP/1.1\r\n${host}Upgrade: websocket\r\nConnection: Upgrade\r\n` +
        'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n' +
        `Origin: http://127.0.0.1:${s.port}\r\nCookie: ${cookie.name}=${cookie.value}\r\n\r\n` },
  ];
}

// ---- PNG pixels (screenshots) -------------------------------------------------------
// Decodes an 8-bit RGB or RGBA, non-interlaced PNG (what Chromium writes).
function decodePng(buf) {
  const zlib = require('node:zlib');
  assert.equal(buf.toString('latin1', 1, 4), 'PNG');
  let pos = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos), kind = buf.toString('latin1', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (kind === 'IHDR') {
      width = data.readUInt32BE(0), height = data.readUInt32BE(4), type = data[9];
      assert.equal(data[8], 8, 'bit depth');
      assert.equal(data[12], 0, 'not interlaced');
    } else if (kind === 'IDAT') idat.push(data);
    pos += 12 + len;
  }
  const bpp = type === 6 ? 4 : type === 2 ? 3 : assert.fail(`colour type ${type}`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * bpp, px = Buffer.alloc(width * height * 3);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const f = raw[y * (stride + 1)], line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= bpp ? line[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      let add = 0;
      if (f === 1) add = a;
      else if (f === 2) add = b;
      else if (f === 3) add = (a + b) >> 1;
      else if (f === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 255;
    }
    for (let x = 0; x < width; ++x)
      for (let k = 0; k < 3; ++k) px[(y * width + x) * 3 + k] = line[x * bpp + k];
    prev = line;
  }
  return { width, height, at: (x, y) => [px[(y * width + x) * 3], px[(y * width + x) * 3 + 1], px[(y * width + x) * 3 + 2]] };
}

module.exports = { Session, sessionTest, sharedSession, until, sleep, flood, floodKinds, decodePng, watchInput, WAIT,
  busyLoops, LOADS };
