// End-to-end support: the real program started headless on loopback with a
// data folder of its own, and Debian's chromium driven by playwright-core.
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const screenshotDir = join(here, 'screenshots');
const repoRoot = resolve(here, '../../..');

function executable(path) {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

export function findChromium() {
  if (process.env.NORVANE_CHROMIUM) return process.env.NORVANE_CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = join(dir, name);
      if (executable(p)) return p;
    }
  }
  throw new Error('chromium not found on PATH (set NORVANE_CHROMIUM)');
}

export function programPath() {
  return process.env.NORVANE_BIN ?? join(repoRoot, 'build', 'norvane');
}

// Starts the program; resolves once it printed its address.
export async function startProgram({ env = {} } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'norvane-e2e-'));
  const home = join(root, 'home');
  mkdirSync(home);
  const child = spawn(programPath(), [], {
    env: {
      PATH: process.env.PATH,
      HOME: home,
      LOCALAPPDATA: join(root, 'local'),
      ProgramData: '',
      TMPDIR: root,
      NORVANE_HEADLESS: '1',
      NORVANE_SERVER: 'http://127.0.0.1:9',
      NORVANE_TOKEN: '',
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const url = await new Promise((ok, fail) => {
    let out = '';
    const timer = setTimeout(() => fail(new Error(`program did not print its address: ${stderr}`)), 20000);
    child.stdout.on('data', (d) => {
      out += d;
      const line = out.split('\n').find((l) => l.startsWith('http://'));
      if (line) {
        clearTimeout(timer);
        ok(line.trim());
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      fail(new Error(`program exited with ${code}: ${stderr}`));
    });
  });
  const parsed = new URL(url);
  return {
    url,
    origin: parsed.origin,
    token: parsed.searchParams.get('t'),
    root,
    async api(path, { method = 'GET', body } = {}) {
      const res = await fetch(`${parsed.origin}/api${path}`, {
        method,
        headers: { 'X-Session': parsed.searchParams.get('t'), ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const text = await res.text();
      return { status: res.status, body: text ? JSON.parse(text) : undefined };
    },
    async stop() {
      if (child.exitCode === null) {
        const done = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await done;
      }
      rmSync(root, { recursive: true, force: true });
    },
  };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// A fresh browser context (its own local storage) on the given address.
export async function openPage(browser, address, { width = 1366, height = 820 } = {}) {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  page.on('pageerror', (e) => { page.errors = [...(page.errors ?? []), e]; });
  await page.goto(address);
  return page;
}

export async function screenshot(page, name) {
  mkdirSync(screenshotDir, { recursive: true });
  await page.screenshot({ path: join(screenshotDir, `${name}.png`), fullPage: false });
}

// A program that has been through the first run already.
// Seconds until the shop's next midnight.
function secondsToShopMidnight() {
  const parts = new Intl.DateTimeFormat('en-GB', {
    timeZone: 'Africa/Algiers', hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23',
  }).formatToParts(new Date());
  const part = (type) => Number(parts.find((p) => p.type === type).value);
  return 86400 - (part('hour') * 3600 + part('minute') * 60 + part('second'));
}

// Tests read "today" more than once (a repair taken in now, then the
// today period asked): across the shop's midnight the two disagree. A test
// that would start in the last minutes of the day starts just after
// midnight instead, waiting on the clock itself.
async function awayFromShopMidnight() {
  const left = secondsToShopMidnight();
  if (left > 60) return;
  await new Promise((done) => setTimeout(done, (left + 2) * 1000));
}

export async function startReadyProgram(options) {
  await awayFromShopMidnight();
  const program = await startProgram(options);
  await program.api('/guide/seen', { method: 'POST' });
  return program;
}

// A stand-in for the cloud service on loopback: records each sync request and
// answers with `reply` (status and body), which a test may change.
export async function startFakeCloud() {
  const { createServer } = await import('node:http');
  const cloud = {
    requests: [],
    reply: { status: 200, body: (payloads) => ({ ok: true, accepted: payloads }) },
  };
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (d) => { body += d; });
    req.on('end', () => {
      let parsed = {};
      try { parsed = JSON.parse(body); } catch { /* recorded as empty */ }
      cloud.requests.push({ path: req.url, body: parsed });
      const count = Array.isArray(parsed.items) ? parsed.items.length : 0;
      res.writeHead(cloud.reply.status, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(cloud.reply.body(count)));
    });
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  cloud.url = `http://127.0.0.1:${server.address().port}`;
  cloud.stop = () => new Promise((ok) => { server.closeAllConnections(); server.close(ok); });
  return cloud;
}
