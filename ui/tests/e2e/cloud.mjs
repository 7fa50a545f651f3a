// The real cloud service for the browser tests: a PostgreSQL 15 cluster made
// with initdb in a temporary folder (reached over a Unix socket there, run
// as the `postgres` system user when the tests run as root, since
// PostgreSQL refuses root), build/norvane-cloud serving on it, its command
// line, a look at the records it holds, and a forwarder that can hold a
// request on its way to the service.
import { execFile, spawn } from 'node:child_process';
import { chownSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));
const repoRoot = resolve(here, '../../..');
const PG_BIN = '/usr/lib/postgresql/15/bin';
const PG_PORT = 5432; // names the socket file only: the server listens on no TCP port
const asRoot = process.getuid?.() === 0;

export function cloudProgramPath() {
  return process.env.NORVANE_CLOUD_BIN ?? join(repoRoot, 'build', 'norvane-cloud');
}

// Polls cond (sync or async) until it gives a truthy value, which it
// returns; fails with what the last look saw after limit milliseconds.
export async function until(cond, { limit = 30000, what = 'the condition' } = {}) {
  const end = Date.now() + limit;
  let last;
  for (;;) {
    last = await cond();
    if (last) return last;
    if (Date.now() > end) throw new Error(`${what} did not hold within ${limit} ms`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const shellQuoted = (s) => `'${String(s).replace(/'/g, `'\\''`)}'`;

async function postgresOwner() {
  const id = async (flag) => Number((await run('id', [flag, 'postgres'])).stdout.trim());
  return { uid: await id('-u'), gid: await id('-g') };
}

// A PostgreSQL 15 server of its own, with one database; stop() ends it and
// removes its folder, and a watchdog does the same if this process ends
// without calling it.
export async function startPostgres() {
  // The socket's path must stay under the system's 107 bytes: /tmp, not TMPDIR.
  const folder = mkdtempSync('/tmp/norvane-pg-');
  const data = join(folder, 'data');
  const log = join(folder, 'server.log');
  // The postgres user may not enter the tests' working folder: its tools run from the cluster's own.
  const asOwner = (argv) => (asRoot ? ['/usr/sbin/runuser', '-u', 'postgres', '--', '/usr/bin/env', '-C', folder, ...argv] : argv);
  const sh = (argv) => argv.map(shellQuoted).join(' ');
  const runOwner = (argv) => run(asOwner(argv)[0], asOwner(argv).slice(1));
  if (asRoot) {
    const { uid, gid } = await postgresOwner();
    chownSync(folder, uid, gid);
  }
  // Reads until this process's end closes the pipe, then stops the server and removes the folder.
  const watchdog = spawn('/bin/sh', ['-c',
    `while read -r _; do :; done; ${sh(asOwner([`${PG_BIN}/pg_ctl`, '-D', data, '-m', 'immediate', '-s', '-w', 'stop']))} >/dev/null 2>&1; rm -rf ${shellQuoted(folder)}`],
  { stdio: ['pipe', 'ignore', 'ignore'], detached: true });
  watchdog.unref();
  watchdog.stdin.unref?.();
  let running = false;
  const stop = async () => {
    if (running) {
      running = false;
      await runOwner([`${PG_BIN}/pg_ctl`, '-D', data, '-m', 'immediate', '-s', '-w', 'stop']).catch(() => {});
    }
    rmSync(folder, { recursive: true, force: true });
    watchdog.stdin.end();
  };
  try {
    await runOwner([`${PG_BIN}/initdb`, '-D', data, '-A', 'trust', '-U', 'postgres', '-E', 'UTF8', '--locale=C', '-N',
      '--no-instructions']);
    await runOwner([`${PG_BIN}/pg_ctl`, '-D', data, '-l', log, '-w', '-s', '-t', '60', '-o',
      `-k ${folder} -p ${PG_PORT} -c fsync=off -c timezone=UTC -c listen_addresses=''`, 'start']);
    running = true;
    const conninfo = (db) => `host=${folder} port=${PG_PORT} user=postgres dbname=${db}`;
    // The rows of sql, one a line, columns apart by tabs.
    const sql = async (db, text) => (await run('psql', ['-X', '-q', '-At', '-v', 'ON_ERROR_STOP=1', '-d', conninfo(db),
      '-c', text])).stdout;
    await sql('postgres', 'CREATE DATABASE norvane');
    return { folder, conninfo: conninfo('norvane'), sql: (text) => sql('norvane', text), stop };
  } catch (e) {
    await stop();
    throw e;
  }
}

function collect(child) {
  const got = { out: '', err: '' };
  child.stdout.on('data', (d) => { got.out += d; });
  child.stderr.on('data', (d) => { got.err += d; });
  return got;
}

// A loopback port free now, taken below the system's range for outgoing
// connections: a service that must come back on it after a restart could
// not bind if it had meanwhile been given to some connection.
async function freePort() {
  const [low] = (await run('cat', ['/proc/sys/net/ipv4/ip_local_port_range'])).stdout.trim().split(/\s+/).map(Number);
  for (;;) {
    const port = 10000 + Math.floor(Math.random() * Math.max((low || 32768) - 10000, 1));
    const server = createServer();
    const free = await new Promise((ok) => {
      server.once('error', () => ok(false));
      server.listen(port, '127.0.0.1', () => ok(true));
    });
    if (free) {
      await new Promise((ok) => server.close(ok));
      return port;
    }
  }
}

// norvane-cloud serving on the database, on port, taking the Host names
// hosts besides its own.
async function serve(conninfo, port, hosts) {
  const child = spawn(cloudProgramPath(), ['--listen', `127.0.0.1:${port}`], {
    env: {
      PATH: process.env.PATH,
      DATABASE_URL: conninfo,
      NORVANE_CLOUD_HOSTS: [`127.0.0.1:${port}`, `localhost:${port}`, ...hosts].join(','),
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const got = collect(child);
  const exited = new Promise((r) => child.once('exit', r));
  const url = await Promise.race([
    until(() => /^listening on (http:\/\/127\.0\.0\.1:\d+)\n/.exec(got.out)?.[1], { limit: 60000, what: 'norvane-cloud listening' }),
    exited.then((code) => { throw new Error(`norvane-cloud exited with ${code}: ${got.err}`); }),
  ]);
  await until(async () => (await fetch(`${url}/healthz`).catch(() => null))?.status === 200, { what: '/healthz' });
  return {
    url,
    port: Number(new URL(url).port),
    output: got,
    async stop(signal = 'SIGTERM') {
      if (child.exitCode === null && child.signalCode === null) child.kill(signal);
      return exited;
    },
  };
}

// One command of norvane-cloud: its exit code and outputs.
async function command(conninfo, args, input = '') {
  const child = spawn(cloudProgramPath(), args, {
    env: { PATH: process.env.PATH, DATABASE_URL: conninfo },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  const got = collect(child);
  child.stdin.end(input);
  const code = await new Promise((r) => child.once('exit', r));
  return { code, ...got };
}

// PostgreSQL and norvane-cloud on it, taking requests addressed to hosts
// too (a forwarder's "127.0.0.1:PORT"). stop() ends both and removes the
// cluster; call it in a finally.
export async function startCloud({ hosts = [] } = {}) {
  const pg = await startPostgres();
  let service;
  try {
    service = await serve(pg.conninfo, await freePort(), hosts);
  } catch (e) {
    await pg.stop();
    throw e;
  }
  const ok = async (args, input) => {
    const r = await command(pg.conninfo, args, input);
    if (r.code !== 0) throw new Error(`norvane-cloud ${args.join(' ')}: exit ${r.code}: ${r.err}`);
    return r.out.trim();
  };
  const cloud = {
    get url() { return service.url; },
    get port() { return service.port; },
    get output() { return service.output; },
    conninfo: pg.conninfo,
    sql: pg.sql,
    command: (args, input) => command(pg.conninfo, args, input),
    // An owner's account (its password on standard input) and a shop of it: the shop's id.
    async createShop(email, name) {
      await ok(['--create-account', email], 'correct horse battery staple\n');
      return ok(['--create-shop', email, name]);
    },
    pairingCode: (shopId) => ok(['--pairing-code', shopId]),
    // The shop's records as the service holds them, in (kind, local id) order.
    async records(shopId) {
      if (!/^[0-9a-f-]{36}$/.test(shopId)) throw new Error(`not a shop id: ${shopId}`);
      const out = await pg.sql(`SELECT coalesce(json_agg(json_build_object('kind', kind, 'localId', local_id,
        'deleted', deleted, 'data', data) ORDER BY kind, local_id), '[]') FROM records WHERE shop_id = '${shopId}'`);
      return JSON.parse(out);
    },
    // Stopped (SIGKILL: as a crash) and served again on the same port and database.
    async restart(signal = 'SIGTERM') {
      const port = service.port;
      await service.stop(signal);
      service = await serve(pg.conninfo, port, hosts);
    },
    async stop() {
      try {
        await service.stop();
      } finally {
        await pg.stop();
      }
    },
  };
  return cloud;
}

// A TCP forwarder on loopback to the port upstreamPort() names when a
// connection comes (made before the service, which must be told its host).
// hold(path, nth) makes it keep the nth request for "POST path" (counted
// over every connection) and all after it on that connection from the
// service, and resolves once that request has come; release() sends what it
// kept and forwards again.
export async function startForwarder(upstreamPort) {
  const sockets = new Set();
  let rule = null; // { head, nth, seen, reached, onReached }
  let held = null; // { upstream, chunks }
  const server = createServer((client) => {
    const upstream = connect(upstreamPort(), '127.0.0.1');
    sockets.add(client);
    sockets.add(upstream);
    let sent = ''; // what the client sent on this connection, as latin1, for finding request heads
    let scanned = 0;
    let holding = null;
    client.on('data', (chunk) => {
      if (holding) {
        holding.chunks.push(chunk);
        return;
      }
      const start = sent.length;
      sent += chunk.toString('latin1');
      if (rule && !rule.reached) {
        // A head cut by the chunk before starts within its last bytes.
        let at = sent.indexOf(rule.head, Math.max(scanned - rule.head.length + 1, 0));
        while (at !== -1) {
          rule.seen += 1;
          if (rule.seen === rule.nth) break;
          at = sent.indexOf(rule.head, at + rule.head.length);
        }
        scanned = sent.length;
        if (at !== -1 && rule.seen === rule.nth) {
          rule.reached = true;
          const cut = at - start;
          if (cut > 0) upstream.write(chunk.subarray(0, cut));
          holding = { upstream, chunks: [chunk.subarray(Math.max(cut, 0))] };
          held = { release: () => { const c = holding.chunks; holding = null; for (const b of c) upstream.write(b); } };
          rule.onReached();
          return;
        }
      }
      upstream.write(chunk);
    });
    upstream.on('data', (chunk) => client.write(chunk));
    const end = () => { client.destroy(); upstream.destroy(); sockets.delete(client); sockets.delete(upstream); };
    client.on('close', end);
    upstream.on('close', end);
    client.on('error', end);
    upstream.on('error', end);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    host: `127.0.0.1:${server.address().port}`,
    hold(path, nth) {
      return new Promise((onReached) => {
        rule = { head: `POST ${path} `, nth, seen: 0, reached: false, onReached };
      });
    },
    release() {
      rule = null;
      held?.release();
      held = null;
    },
    // Closes the listener and every connection at once, as a network cut.
    stop() {
      for (const s of sockets) s.destroy();
      return new Promise((ok) => server.close(ok));
    },
  };
}
