#!/usr/bin/env python3
"""Hostile-client probes against the real server.

Starts the program headless in a throw-away home (a fresh one per probe, so
one probe's crash or leftover threads never colours the next), sends one
kind of abusive traffic at a time and prints one table: what the server
answered, how far its resident memory rose, and whether an ordinary request
with the session was still answered while the probe ran and afterwards.

    python3 bench/hostile_probes.py [path/to/norvane [label prefix...]]

The binary defaults to build/norvane; label prefixes ("5", "8a") run only
those probes.

Standard library only. Every probe has its own time limit; a probe that
cannot run says so on its own line. Labels are stable so that two runs (before
and after a change) can be compared line by line.
"""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import zipfile
import io

ADDRESS_WAIT = 20.0
HEALTH_TIMEOUT = 3.0
HEALTH_PERIOD = 0.25
SAMPLE_PERIOD = 0.004


# ----------------------------------------------------------------------------
# The program under test


class Program:
    def __init__(self, binary):
        self.root = tempfile.mkdtemp(prefix="norvane-probe-")
        home = os.path.join(self.root, "home")
        os.mkdir(home)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "LOCALAPPDATA": os.path.join(self.root, "local"),
            "ProgramData": "",
            "TMPDIR": self.root,
            "NORVANE_HEADLESS": "1",
            "NORVANE_SERVER": "http://127.0.0.1:9",
            "NORVANE_TOKEN": "",
        }
        self.stderr = open(os.path.join(self.root, "stderr.txt"), "wb")
        self.proc = subprocess.Popen([binary], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=self.stderr)
        found = {}

        def read_address():
            for raw in self.proc.stdout:
                line = raw.decode("utf-8", "replace").strip()
                if line.startswith("http://"):
                    found["url"] = line
                    break
            # Keep draining so the program never blocks on a full pipe.
            for _ in self.proc.stdout:
                pass

        threading.Thread(target=read_address, daemon=True).start()
        deadline = time.monotonic() + ADDRESS_WAIT
        while "url" not in found and time.monotonic() < deadline and self.proc.poll() is None:
            time.sleep(0.01)
        if "url" not in found:
            self.stop()
            raise RuntimeError("program did not print its address")
        m = re.match(r"http://127\.0\.0\.1:(\d+)/\?t=([0-9a-fA-F]+)", found["url"])
        if not m:
            self.stop()
            raise RuntimeError("unexpected address line: " + found["url"])
        self.port = int(m.group(1))
        self.token = m.group(2)

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def exit_text(self):
        code = self.proc.poll()
        if code is None:
            return "running"
        if code < 0:
            try:
                return "killed by " + signal.Signals(-code).name
            except ValueError:
                return "killed by signal %d" % -code
        return "exited %d" % code

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        self.stderr.close()
        shutil.rmtree(self.root, ignore_errors=True)


def rss_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


class RssSampler:
    """Peak VmRSS of the process, sampled from a thread."""

    def __init__(self, pid):
        self.pid = pid
        self.peak = 0
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        while not self.stopped.is_set():
            v = rss_kib(self.pid)
            if v is None:
                return
            self.peak = max(self.peak, v)
            time.sleep(SAMPLE_PERIOD)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopped.set()
        self.thread.join()


# ----------------------------------------------------------------------------
# Raw HTTP over sockets: the probes send what no well-behaved client would.


def connect(port, timeout=5.0):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


class Reply:
    def __init__(self, status=None, headers=None, body=b"", outcome=None):
        self.status = status
        self.headers = headers or {}
        self.body = body
        self.outcome = outcome  # "no reply" / "closed" when status is None

    def label(self):
        return str(self.status) if self.status is not None else self.outcome

    def json(self):
        try:
            return json.loads(self.body.decode("utf-8"))
        except (ValueError, UnicodeDecodeError):
            return None


class Reader:
    """Reads replies off one connection, keeping what arrived past the first."""

    def __init__(self, sock, deadline):
        self.sock = sock
        self.buf = b""
        self.deadline = deadline
        self.eof = False
        self.bytes_read = 0

    def _more(self, cap=1 << 20):
        left = self.deadline - time.monotonic()
        if left <= 0:
            raise socket.timeout()
        self.sock.settimeout(left)
        try:
            chunk = self.sock.recv(cap)
        except (ConnectionResetError, BrokenPipeError):
            chunk = b""
        if not chunk:
            self.eof = True
            return False
        self.bytes_read += len(chunk)
        self.buf += chunk
        return True

    def reply(self, keep_body=1 << 20):
        """One reply; the body is counted but only its first keep_body bytes kept."""
        try:
            while b"\r\n\r\n" not in self.buf:
                if not self._more():
                    return Reply(outcome="closed")
        except socket.timeout:
            return Reply(outcome="no reply")
        except OSError:
            return Reply(outcome="closed")
        head, self.buf = self.buf.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        parts = lines[0].split(" ", 2)
        try:
            status = int(parts[1])
        except (IndexError, ValueError):
            return Reply(outcome="garbled")
        headers = {}
        for l in lines[1:]:
            k, _, v = l.partition(":")
            headers[k.strip().lower()] = v.strip()
        body = b""
        total = 0
        try:
            if "content-length" in headers:
                want = int(headers["content-length"])
                while total + len(self.buf) < want:
                    take = self.buf
                    self.buf = b""
                    total += len(take)
                    if len(body) < keep_body:
                        body += take[:keep_body - len(body)]
                    if not self._more():
                        break
                rest = want - total
                take, self.buf = self.buf[:rest], self.buf[rest:]
                total += len(take)
                if len(body) < keep_body:
                    body += take[:keep_body - len(body)]
            elif headers.get("transfer-encoding", "").lower() == "chunked":
                while b"0\r\n\r\n" not in self.buf and self._more():
                    pass
                body, _, self.buf = self.buf.partition(b"0\r\n\r\n")
                total = len(body)
        except socket.timeout:
            pass
        except OSError:
            pass
        r = Reply(status, headers, body)
        r.body_total = total
        return r


def request_bytes(method, path, port, headers=None, body=None, host=None):
    h = {"Host": host or "127.0.0.1:%d" % port}
    if body is not None:
        h["Content-Length"] = str(len(body))
    h.update(headers or {})
    head = "%s %s HTTP/1.1\r\n" % (method, path)
    head += "".join("%s: %s\r\n" % (k, v) for k, v in h.items() if v is not None)
    return head.encode("latin-1") + b"\r\n" + (body or b"")


def exchange(port, raw, timeout=10.0, keep_body=1 << 20):
    try:
        s = connect(port, timeout)
    except OSError:
        return Reply(outcome="refused")
    try:
        try:
            s.sendall(raw)
        except OSError:
            pass  # the server may answer and close before taking everything
        return Reader(s, time.monotonic() + timeout).reply(keep_body)
    finally:
        s.close()


def api(prog, method, path, body=None, session=True, timeout=10.0):
    data = None if body is None else json.dumps(body).encode()
    headers = {"Connection": "close"}
    if data is not None:
        headers["Content-Type"] = "application/json"
    if session:
        headers["X-Session"] = prog.token
    return exchange(prog.port, request_bytes(method, "/api" + path, prog.port, headers, data), timeout)


# ----------------------------------------------------------------------------
# The ordinary client that must keep being served


class Health:
    """Sends an authenticated repairs list every HEALTH_PERIOD while a probe runs."""

    def __init__(self, prog):
        self.prog = prog
        self.latencies = []
        self.failures = 0
        self.log = []  # (sent at, answered, ms)
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def once(self):
        t0 = time.monotonic()
        r = api(self.prog, "GET", "/repairs", timeout=HEALTH_TIMEOUT)
        return r.status == 200, (time.monotonic() - t0) * 1000

    def run(self):
        while not self.stopped.is_set():
            sent = time.monotonic()
            ok, ms = self.once()
            self.log.append((sent, ok, ms))
            if ok:
                self.latencies.append(ms)
            else:
                self.failures += 1
            self.stopped.wait(HEALTH_PERIOD)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopped.set()
        self.thread.join()

    def summary(self):
        n = len(self.latencies) + self.failures
        if n == 0:
            return "-"
        text = "%d/%d ok" % (len(self.latencies), n)
        if self.latencies:
            text += ", max %.0f ms" % max(self.latencies)
        if self.failures:
            text += ", %d failed" % self.failures
        return text


def after_check(prog):
    if not prog.alive():
        return "server " + prog.exit_text()
    ok, ms = Health(prog).once()
    return "%.0f ms" % ms if ok else "FAILED (%.0f ms)" % ms


# ----------------------------------------------------------------------------
# Probes. Each returns a short text describing what came back.


def probe_host(prog):
    r = exchange(prog.port, request_bytes(
        "GET", "/api/status", prog.port, {"Connection": "close"}, host="evil.example:%d" % prog.port))
    verdict = " (answered: fault)" if r.status == 200 else ""
    return "status %s%s" % (r.label(), verdict)


def probe_origin(prog):
    body = b'{"pin":"0000"}'
    r = exchange(prog.port, request_bytes(
        "POST", "/api/pin/verify", prog.port,
        {"Connection": "close", "Content-Type": "application/json", "Origin": "http://evil.example"}, body))
    verdict = " (answered: fault)" if r.status == 200 else ""
    return "status %s%s" % (r.label(), verdict)


def probe_chunked(prog):
    total = 256 << 20
    piece = b"x" * (1 << 20)
    chunk = (b"%x\r\n" % len(piece)) + piece + b"\r\n"
    s = connect(prog.port, 10)
    head = request_bytes("POST", "/api/status", prog.port,
                         {"Connection": "close", "Content-Type": "application/json",
                          "Transfer-Encoding": "chunked"})
    sent = 0
    t0 = time.monotonic()
    stopped_early = False
    try:
        s.sendall(head)
        s.settimeout(30)
        while sent < total:
            s.sendall(chunk)
            sent += len(piece)
        s.sendall(b"0\r\n\r\n")
    except OSError:
        stopped_early = True
    r = Reader(s, time.monotonic() + 30).reply()
    s.close()
    took = time.monotonic() - t0
    how = "server stopped reading after %d MiB" % (sent >> 20) if stopped_early else "all %d MiB taken" % (sent >> 20)
    return "status %s, %s, %.1f s" % (r.label(), how, took)


def nested_arrays(size):
    half = size // 2
    return b"[" * half + b"]" * half


def probe_nested(prog, clients):
    body = nested_arrays(16_000_000)
    raw = request_bytes("POST", "/api/pin/verify", prog.port,
                        {"Connection": "close", "Content-Type": "application/json"}, body)
    results = [None] * clients

    def one(i):
        results[i] = exchange(prog.port, raw, timeout=60).label()

    threads = [threading.Thread(target=one, args=(i,), daemon=True) for i in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(70)
    counts = {}
    for x in results:
        counts[x or "no reply"] = counts.get(x or "no reply", 0) + 1
    return "status " + ", ".join("%s x%d" % kv for kv in sorted(counts.items()))


def bundle_path(prog):
    r = exchange(prog.port, request_bytes("GET", "/", prog.port, {"Connection": "close"}))
    m = re.search(rb'src="(/assets/[^"]+\.js)"', r.body or b"")
    return m.group(1).decode() if m else None


def probe_ranges(prog, overlapping):
    path = bundle_path(prog)
    if not path:
        return "CANNOT RUN: no script under /assets/ in GET /"
    plain = exchange(prog.port, request_bytes("GET", path, prog.port, {"Connection": "close"}), keep_body=0)
    size = getattr(plain, "body_total", 0)
    if overlapping:
        spec = ",".join("0-" for _ in range(1000))
    else:
        spec = ",".join("%d-%d" % (i, i) for i in range(1000))
    t0 = time.monotonic()
    r = exchange(prog.port, request_bytes("GET", path, prog.port,
                                          {"Connection": "close", "Range": "bytes=" + spec}),
                 timeout=60, keep_body=0)
    took = time.monotonic() - t0
    got = getattr(r, "body_total", 0)
    kind = r.headers.get("content-type", "").split(";")[0] or "-"
    return "status %s %s, %d B reply for a %d B file (x%.1f), %.1f s" % (
        r.label(), kind, got, size, got / size if size else 0, took)


def probe_slow_headers(prog, health, clients=20, duration=20.0):
    socks = []
    for _ in range(clients):
        try:
            s = connect(prog.port, 5)
            s.sendall(b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % prog.port)
            socks.append(s)
        except OSError:
            break
    opened = len(socks)
    dropped = 0
    start = time.monotonic()
    end = start + duration
    n = 0
    while time.monotonic() < end and socks:
        time.sleep(1.0)
        n += 1
        alive = []
        for s in socks:
            try:
                s.sendall(b"X-Drip-%d: 1\r\n" % n)
                alive.append(s)
            except OSError:
                dropped += 1
                s.close()
        socks = alive
    stop = time.monotonic()
    for s in socks:
        s.close()
    inside = [(ok, ms) for sent, ok, ms in list(health.log) if start <= sent and sent + ms / 1000 <= stop]
    answered = [ms for ok, ms in inside if ok]
    return "%d clients held %.0f s, %d cut off by the server; normal requests meanwhile: %d/%d answered%s" % (
        opened, duration, dropped, len(answered), len(inside),
        ", max %.0f ms" % max(answered) if answered else "")


def probe_pin_guess(prog, seconds=5.0, workers=8, window_period=0.25):
    """Wrong guesses without the token from many connections, while the
    window sends the right PIN with its session every window_period: the
    flood locks only its own bucket, so the window's PIN must keep opening."""
    r = api(prog, "POST", "/pin/set", {"pin": "4826"})
    if r.status != 200:
        return "CANNOT RUN: pin/set answered %s" % r.label()
    counts = {}
    lock = threading.Lock()
    accepted = [0]
    end = time.monotonic() + seconds

    def guesser(w):
        k = 0
        s = None
        reader = None
        while time.monotonic() < end:
            guess = "%04d" % ((w * 2500 + k) % 10000)
            k += 1
            if guess == "4826":
                continue
            body = json.dumps({"pin": guess}).encode()
            raw = request_bytes("POST", "/api/pin/verify", prog.port,
                                {"Content-Type": "application/json"}, body)
            try:
                if s is None:
                    s = connect(prog.port, 5)
                    reader = Reader(s, 0)
                s.sendall(raw)
                reader.deadline = time.monotonic() + 5
                rep = reader.reply()
            except OSError:
                rep = Reply(outcome="closed")
            label = rep.label()
            with lock:
                counts[label] = counts.get(label, 0) + 1
                j = rep.json()
                if isinstance(j, dict) and j.get("ok") is True:
                    accepted[0] += 1
            if rep.status is None or rep.headers.get("connection", "").lower() == "close" or reader.eof:
                if s is not None:
                    s.close()
                s = None
        if s is not None:
            s.close()

    window = {}

    def window_unlocks():
        while time.monotonic() < end:
            rep = api(prog, "POST", "/pin/verify", {"pin": "4826"}, timeout=5)
            j = rep.json()
            label = "ok" if isinstance(j, dict) and j.get("ok") is True else rep.label()
            window[label] = window.get(label, 0) + 1
            time.sleep(window_period)

    t0 = time.monotonic()
    threads = [threading.Thread(target=guesser, args=(w,), daemon=True) for w in range(workers)]
    threads.append(threading.Thread(target=window_unlocks, daemon=True))
    for t in threads:
        t.start()
    for t in threads:
        t.join(seconds + 15)
    took = time.monotonic() - t0
    tries = sum(counts.values())
    refused = counts.get("429", 0)
    opened = window.get("ok", 0)
    sent = sum(window.values())
    return ("%.0f tries/s (%d in %.1f s), 429: %s, statuses %s, wrong PIN accepted %d; "
            "right PIN with the session: %d/%d opened%s") % (
        tries / took, tries, took, "yes (%d)" % refused if refused else "no",
        ",".join("%s x%d" % kv for kv in sorted(counts.items())), accepted[0],
        opened, sent, "" if opened == sent and sent else "  (expected every one)")


def probe_no_session(prog):
    out = []
    for method in ("MKCOL", "FOO", "get"):
        r = exchange(prog.port, request_bytes(method, "/api/repairs", prog.port, {"Connection": "close"}))
        out.append("%s %s" % (method, r.label()))
    body = b"--xx\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nnot closed"
    r = exchange(prog.port, request_bytes(
        "POST", "/api/repairs", prog.port,
        {"Connection": "close", "Content-Type": "multipart/form-data; boundary=xx"}, body))
    out.append("multipart %s" % r.label())
    bad = [x for x in out if not x.endswith(" 401")]
    return ", ".join(out) + ("" if not bad else "  (expected 401 everywhere)")


def probe_pipelining(prog, rounds=50, batch=10, wait=2.0):
    """Pairs run ten at a time: a lost second reply costs the wait, not more."""
    one = request_bytes("GET", "/api/status", prog.port)
    outcomes = []
    lock = threading.Lock()

    def pair():
        try:
            s = connect(prog.port, 5)
            s.sendall(one + one)
            reader = Reader(s, time.monotonic() + wait)
            a, b = reader.reply(), reader.reply()
            s.close()
            got = (a.label(), b.label())
        except OSError:
            got = ("closed", "closed")
        with lock:
            outcomes.append(got)

    for start in range(0, rounds, batch):
        threads = [threading.Thread(target=pair, daemon=True) for _ in range(min(batch, rounds - start))]
        for t in threads:
            t.start()
        for t in threads:
            t.join(wait + 10)
    failures = sum(1 for a, b in outcomes if a != "200" or b != "200")
    seconds = {}
    for _, b in outcomes:
        seconds[b] = seconds.get(b, 0) + 1
    return "%d/%d pipelined pairs lost a reply (second reply: %s)" % (
        failures, rounds, ", ".join("%s x%d" % kv for kv in sorted(seconds.items())))


def probe_keepalive(prog, cap=1000):
    one = request_bytes("GET", "/api/status", prog.port)
    s = connect(prog.port, 5)
    reader = Reader(s, 0)
    served = 0
    reason = "still open at %d" % cap
    while served < cap:
        try:
            s.sendall(one)
        except OSError:
            reason = "closed"
            break
        reader.deadline = time.monotonic() + 5
        r = reader.reply()
        if r.status is None:
            reason = r.outcome
            break
        served += 1
        if r.headers.get("connection", "").lower() == "close":
            reason = "server said Connection: close"
            break
    s.close()
    return "%d requests on one connection, then %s" % (served, reason)


def probe_payments(prog):
    r = api(prog, "POST", "/repairs", {"deviceModel": "Probe", "issue": "Écran", "technicianName": "Karim"})
    j = r.json()
    if r.status not in (200, 201) or not isinstance(j, dict) or "id" not in j:
        return "CANNOT RUN: create answered %s" % r.label()
    rid = j["id"]
    out = []
    for amount in (9223372036854775807, 2):
        p = api(prog, "POST", "/repairs/%s/payments" % rid, {"amount": amount})
        pj = p.json()
        if isinstance(pj, dict) and "amountPaid" in pj:
            out.append("+%d: %s amountPaid=%s status=%s" % (
                amount, p.label(), pj.get("amountPaid"), pj.get("paymentStatus")))
        else:
            out.append("+%d: %s %s" % (amount, p.label(), (p.body or b"")[:80].decode("utf-8", "replace").strip()))
    return "; ".join(out)


P1_RSS_LIMIT_MIB = 150


def probe_long_custom_period(prog, clients=2):
    """Custom periods from year 0 to 9999 on the routes that take one, two dashboards at once;
    then, as a yardstick, two dashboards of the longest period answered (366 days) at once."""
    endless = "period=custom&from=0000-01-01&to=9999-12-31"
    year = "period=custom&from=2024-01-01&to=2024-12-31"
    asks = ([("dashboard 0000-9999", "/store/dashboard?" + endless)] * clients
            + [("list 0000-9999", "/repairs?pageSize=200&" + endless)]
            + [("dashboard 366 d", "/store/dashboard?" + year)] * clients)
    results = [None] * len(asks)

    def one(i):
        results[i] = api(prog, "GET", asks[i][1], timeout=60)

    base = rss_kib(prog.pid) or 0
    with RssSampler(prog.pid) as rss:
        threads = [threading.Thread(target=one, args=(i,), daemon=True) for i in range(len(asks))]
        for t in threads:
            t.start()
        for t in threads:
            t.join(70)
    rise = max(0, (rss.peak or base) - base) // 1024
    out = []
    for (name, _), r in zip(asks, results):
        r = r or Reply(outcome="no reply")
        j = r.json()
        code = j.get("message") if isinstance(j, dict) else None
        out.append("%s: %s%s %d B" % (name, r.label(), " " + code if code else "",
                                      getattr(r, "body_total", len(r.body))))
    verdict = "ok" if rise < P1_RSS_LIMIT_MIB else "FAULT"
    return "%s; RSS rise %d MiB (limit %d: %s)" % (", ".join(out), rise, P1_RSS_LIMIT_MIB, verdict)


# ----------------------------------------------------------------------------
# The connection layer's own limits: memory per announced body, heads in
# pieces, connections held without the session, the head's line rules.


def read_interim(sock, timeout):
    """Reads up to the end of the first head off sock: its status, or None."""
    r = Reader(sock, time.monotonic() + timeout).reply(keep_body=0)
    return r.status


def probe_announced_bodies(prog, clients=4, hold=3.0, bound_mb=150):
    """Restore heads of 256 MiB with the session, asking to be told to send (so
    that their admission is seen), then nothing: RSS is sampled meanwhile."""
    base = rss_kib(prog.pid) or 0
    head = request_bytes("POST", "/api/backup/restore", prog.port,
                         {"X-Session": prog.token, "Content-Type": "application/zip",
                          "Content-Length": str(256 << 20), "Expect": "100-continue"})
    socks = []
    told = 0
    peak = base
    try:
        for _ in range(clients):
            s = connect(prog.port, 10)
            socks.append(s)
            s.sendall(head)
        for s in socks:
            if read_interim(s, 10) == 100:
                told += 1
        end = time.monotonic() + hold
        while time.monotonic() < end:
            peak = max(peak, rss_kib(prog.pid) or 0)
            time.sleep(SAMPLE_PERIOD)
    finally:
        for s in socks:
            s.close()
    rise_mb = (peak - base) * 1024 / 1e6
    verdict = "ok" if rise_mb < bound_mb else "EXCEEDED"
    return "%d/%d heads told to send; RSS rise %.1f MB held %.0f s (under %d MB: %s)" % (
        told, clients, rise_mb, hold, bound_mb, verdict)


def probe_head_in_pieces(prog, trials=20, pause=0.05):
    """A kept-alive connection's second head in two pieces `pause` apart: the
    first piece with the first request, or alone after its reply."""
    one = request_bytes("GET", "/api/status", prog.port)
    two = request_bytes("GET", "/api/sync/state", prog.port)
    half = len(two) // 2
    results = {}
    for together in (True, False):
        counts = {}
        for _ in range(trials):
            try:
                s = connect(prog.port, 5)
                reader = Reader(s, time.monotonic() + 10)
                s.sendall(one + two[:half] if together else one)
                a = reader.reply()
                if not together:
                    s.sendall(two[:half])
                time.sleep(pause)
                s.sendall(two[half:])
                b = reader.reply()
                s.close()
                got = "%s+%s" % (a.label(), b.label())
            except OSError:
                got = "closed"
            counts[got] = counts.get(got, 0) + 1
        results[together] = ", ".join("%s x%d" % kv for kv in sorted(counts.items()))
    return "first piece with the previous request: %s; alone: %s" % (results[True], results[False])


def closed_by_server(socks):
    n = 0
    for s in socks:
        try:
            s.setblocking(False)
            data = s.recv(1 << 16, socket.MSG_PEEK)
            if not data or data.startswith(b"HTTP/1.1 503"):
                n += 1
        except BlockingIOError:
            pass
        except OSError:
            n += 1
    return n


def session_requests(prog, n=9):
    """n requests with the session, one after another: statuses and median/max ms."""
    labels = {}
    times = []
    for _ in range(n):
        t0 = time.monotonic()
        r = api(prog, "GET", "/repairs", timeout=10)
        times.append((time.monotonic() - t0) * 1000)
        labels[r.label()] = labels.get(r.label(), 0) + 1
    times.sort()
    return "%s, median %.1f ms, max %.1f ms" % (
        ",".join("%s x%d" % kv for kv in sorted(labels.items())), times[len(times) // 2], times[-1])


def probe_held_connections(prog, idle=200, heads=200):
    socks = []
    partial = b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % prog.port
    opened = 0
    for i in range(idle + heads):
        try:
            s = connect(prog.port, 5)
            if i >= idle:
                s.sendall(partial)
            socks.append(s)
            opened += 1
        except OSError:
            break
    try:
        answers = session_requests(prog)
        closed = closed_by_server(socks)
    finally:
        for s in socks:
            s.close()
    return "%d opened (%d idle, %d partial heads), %d closed or refused by the server; with the session: %s" % (
        opened, min(opened, idle), max(0, opened - idle), closed, answers)


def probe_reconnecting(prog, health, raw, count=200, duration=8.0):
    """count connections, each opened again as soon as the server ends it."""
    import selectors
    sel = selectors.DefaultSelector()
    opened = [0]

    def open_one():
        try:
            s = connect(prog.port, 5)
            if raw:
                s.sendall(raw)
            s.setblocking(False)
            sel.register(s, selectors.EVENT_READ)
            opened[0] += 1
        except OSError:
            pass

    for _ in range(count):
        open_one()
    start = time.monotonic()
    end = start + duration
    while time.monotonic() < end:
        for key, _ in sel.select(0.05):
            s = key.fileobj
            try:
                data = s.recv(1 << 16)
            except BlockingIOError:
                continue
            except OSError:
                data = b""
            if data and not data.startswith(b"HTTP/"):
                continue
            sel.unregister(s)
            s.close()
            open_one()
    stop = time.monotonic()
    for key in list(sel.get_map().values()):
        key.fileobj.close()
    sel.close()
    inside = [(ok, ms) for sent, ok, ms in list(health.log) if start <= sent and sent + ms / 1000 <= stop]
    answered = sorted(ms for ok, ms in inside if ok)
    return "%d connections opened in %.0f s; with the session meanwhile: %d/%d answered%s" % (
        opened[0], duration, len(answered), len(inside),
        ", median %.0f ms, max %.0f ms" % (answered[len(answered) // 2], answered[-1]) if answered else "")


def probe_head_rules(prog):
    host = "Host: 127.0.0.1:%d\r\n" % prog.port
    hidden = "GET /api/sync/state HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n"
    many = "GET /api/status HTTP/1.1\r\n" + host + "".join("X-%d: v\r\n" % i for i in range(100))
    cases = [
        ("request behind a bare LF", "GET /api/status HTTP/1.1\r\n" + host + "X-A: 1\n\n" + hidden),
        ("ESC in a value", "GET /api/status HTTP/1.1\r\n" + host + "X-A: \x1b[0m\r\n\r\n" + hidden),
        ("leading CRLF", "\r\nGET /api/status HTTP/1.1\r\n" + host + "\r\n" + hidden),
        ("101 header lines", many + "\r\n" + hidden),
    ]
    out = []
    for name, raw in cases:
        try:
            s = connect(prog.port, 5)
            s.sendall(raw.encode("latin-1"))
            reader = Reader(s, time.monotonic() + 5)
            labels = []
            for _ in range(2):
                r = reader.reply()
                if r.status is None:
                    break
                labels.append(r.label())
            s.close()
            out.append("%s: %s" % (name, "+".join(labels) or "no reply"))
        except OSError as e:
            out.append("%s: %s" % (name, e))
    return "; ".join(out)


# ----------------------------------------------------------------------------
# Backup archives: what a restore or a listing spends on a hostile archive.

RESTORE_RSS_LIMIT_MIB = 150


def zip_of(entries):
    """A ZIP of (name, bytes) pairs, deflated at the strongest level."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name, data in entries:
            z.writestr(zipfile.ZipInfo(name), data, compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    return out.getvalue()


def meta_json(repairs):
    return json.dumps({"at": "2026-03-02T08:00:00Z", "encrypted": False, "format": "norvane-backup",
                       "repairs": repairs, "version": 1}).encode() + b"\n"


def bomb_archive(meta_counts_all):
    """About 43 KB that inflate to 22 MB: two million records of one id."""
    count = 2_000_000
    data = b'{"version":1,"exportedAt":"","settings":{},"repairs":[' + b'{"id":"a"},' * (count - 1) + b'{"id":"a"}]}'
    return zip_of([("meta.json", meta_json(count if meta_counts_all else 1)), ("data.bin", data)])


def real_archive(repairs):
    """A well-formed archive of distinct repairs shaped as intake writes them."""
    records = []
    for i in range(repairs):
        records.append(json.dumps({
            "id": "%024x" % (0x5f3c0e1d2b4a697887960000 + i), "reference": "TR-%d" % (1000 + i),
            "customerName": "Client %d" % (i % 3000), "customerPhone": "05%08d" % (i * 7919 % 99999999),
            "deviceModel": "Galaxy A52", "issue": "Écran cassé", "status": "PICKED_UP",
            "technicianName": "Karim", "price": 4500, "amountPaid": 4500, "paymentStatus": "PAID",
            "costs": [], "payments": [{"id": "p%d" % i, "amount": 4500, "method": "CASH", "note": "Acompte",
                                       "at": "2026-03-01T10:00:00Z"}],
            "history": [{"id": "h%d" % i, "from": "", "to": "DEPOSITED", "note": "", "at": "2026-03-01T10:00:00Z"}],
            "statusChangedAt": "2026-03-01T10:00:00Z", "createdAt": "2026-03-01T10:00:00Z",
            "updatedAt": "2026-03-01T10:00:00Z"}, separators=(",", ":"), ensure_ascii=False))
    data = ('{"version":1,"exportedAt":"2026-03-02T08:00:00Z","settings":{},"repairs":[' + ",".join(records) + "]}")
    return zip_of([("meta.json", meta_json(repairs)), ("data.bin", data.encode())])


def restore_upload(prog, archive, timeout=120.0):
    headers = {"Connection": "close", "Content-Type": "application/zip", "X-Session": prog.token}
    return exchange(prog.port, request_bytes("POST", "/api/backup/restore", prog.port, headers, archive), timeout)


def reply_message(r):
    j = r.json()
    return j.get("message", "") if isinstance(j, dict) else ""


def with_own_peak(prog, fn):
    """Runs fn and returns (its result, this process's peak RSS rise in MiB over the run, its verdict)."""
    base = rss_kib(prog.pid) or 0
    with RssSampler(prog.pid) as rss:
        result = fn()
    rise = max(0, (rss.peak or base) - base) // 1024
    verdict = "ok" if rise < RESTORE_RSS_LIMIT_MIB else "OVER"
    return result, "peak RSS +%d MiB (%s, limit %d)" % (rise, verdict, RESTORE_RSS_LIMIT_MIB)


def probe_restore_bomb(prog, meta_counts_all):
    archive = bomb_archive(meta_counts_all)

    def run():
        t0 = time.monotonic()
        r = restore_upload(prog, archive)
        return r, time.monotonic() - t0
    (r, took), peak = with_own_peak(prog, run)
    return "%d KB archive: %s %s, %.1f s; %s" % (len(archive) // 1000, r.label(), reply_message(r), took, peak)


def backup_folder(prog):
    return os.path.join(prog.root, "home", "Documents", "Norvane Software", "Sauvegardes")


def probe_list_planted(prog):
    # meta.json inflating to 44 MB of empty lists: what a listing would parse.
    meta = b"[" + b"[]," * 14_600_000 + b"[]]"
    planted = zip_of([("meta.json", meta), ("data.bin", b"{}")])
    folder = backup_folder(prog)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "norvane-2026-01-01.nrvbak"), "wb") as f:
        f.write(planted)

    def run():
        out = []
        for _ in range(3):
            t0 = time.monotonic()
            r = api(prog, "GET", "/backup/list", timeout=120)
            out.append("%s in %.0f ms" % (r.label(), (time.monotonic() - t0) * 1000))
        return out
    times, peak = with_own_peak(prog, run)
    return "%d KB planted; lists %s; %s" % (len(planted) // 1000, ", ".join(times), peak)


def probe_parallel_restores(prog, repairs=20000):
    archive = real_archive(repairs)
    results = [None, None]

    def one(i):
        t0 = time.monotonic()
        r = restore_upload(prog, archive)
        results[i] = "%s%s %.1f s" % (r.label(), (" " + reply_message(r)) if r.status != 200 else "",
                                      time.monotonic() - t0)

    def run():
        threads = [threading.Thread(target=one, args=(i,)) for i in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    _, peak = with_own_peak(prog, run)
    return "2 x %d repairs (%d KB): %s; %s" % (repairs, len(archive) // 1000, " / ".join(results), peak)


PROBES = [
    ("1a host evil.example on public GET", 15, lambda p, h: probe_host(p)),
    ("1b origin evil.example on public POST", 15, lambda p, h: probe_origin(p)),
    ("2  256 MiB chunked to /api/status", 120, lambda p, h: probe_chunked(p)),
    ("3a 16 MB nested arrays to pin/verify", 90, lambda p, h: probe_nested(p, 1)),
    ("3b 16 MB nested arrays x8 at once", 120, lambda p, h: probe_nested(p, 8)),
    ("4a bundle, 1000 disjoint ranges", 90, lambda p, h: probe_ranges(p, False)),
    ("4b bundle, 1000 whole-file ranges", 90, lambda p, h: probe_ranges(p, True)),
    ("5  20 slow header drippers, 20 s", 40, lambda p, h: probe_slow_headers(p, h)),
    ("6  PIN guessing for 5 s", 40, lambda p, h: probe_pin_guess(p)),
    ("7  no session: odd methods, multipart", 30, lambda p, h: probe_no_session(p)),
    ("8a pipelined pairs x50", 60, lambda p, h: probe_pipelining(p)),
    ("8b keep-alive requests per connection", 60, lambda p, h: probe_keepalive(p)),
    ("9  payments 2^63-1 then 2", 30, lambda p, h: probe_payments(p)),
    ("P1 custom period 0000-01-01..9999-12-31, 2 dashboards at once", 90,
     lambda p, h: probe_long_custom_period(p)),
    ("H1 4 restore heads of 256 MiB, no body", 40, lambda p, h: probe_announced_bodies(p)),
    ("H2 kept-alive head in two pieces", 60, lambda p, h: probe_head_in_pieces(p)),
    ("H3a 200 idle + 200 partial heads held", 90, lambda p, h: probe_held_connections(p)),
    ("H3b 200 idle, reopened when closed", 40, lambda p, h: probe_reconnecting(p, h, b"")),
    ("H3c 200 public bodies begun, reopened", 40, lambda p, h: probe_reconnecting(
        p, h, request_bytes("POST", "/api/pin/verify", p.port, {"Content-Length": "4096"}))),
    ("H4 head rules: bare LF, control byte, CRLF, 101 lines", 30, lambda p, h: probe_head_rules(p)),
    ("R1 restore: 43 KB bomb of one id, meta counts 1", 120, lambda p, h: probe_restore_bomb(p, False)),
    ("R2 backup list with a planted archive, x3", 120, lambda p, h: probe_list_planted(p)),
    ("R3 two restores at once", 180, lambda p, h: probe_parallel_restores(p)),
    ("R4 restore: 43 KB bomb, meta counts all 2M", 120, lambda p, h: probe_restore_bomb(p, True)),
]


def run_probe(binary, label, limit, fn):
    try:
        prog = Program(binary)
    except Exception as e:  # noqa: BLE001 - the line says why the probe could not run
        return [label, "CANNOT RUN: " + str(e), "-", "-", "-"]
    try:
        time.sleep(0.2)
        base = rss_kib(prog.pid) or 0
        box = {}
        with RssSampler(prog.pid) as rss, Health(prog) as health:
            def body():
                try:
                    box["result"] = fn(prog, health)
                except Exception as e:  # noqa: BLE001
                    box["result"] = "CANNOT RUN: %s: %s" % (type(e).__name__, e)
            t = threading.Thread(target=body, daemon=True)
            t.start()
            t.join(limit)
            if t.is_alive():
                box["result"] = "TIMED OUT after %d s" % limit
        result = box.get("result", "?")
        if not prog.alive():
            result += " [server %s]" % prog.exit_text()
        peak = rss.peak or base
        memory = "+%d MiB (%d MiB)" % ((peak - base) // 1024, peak // 1024)
        return [label, result, memory, health.summary(), after_check(prog)]
    finally:
        prog.stop()


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/norvane"
    if not os.access(binary, os.X_OK):
        print("not an executable: %s" % binary, file=sys.stderr)
        return 2
    print("binary: %s" % os.path.abspath(binary))
    print("health: authenticated GET /api/repairs every %.2f s, %.0f s timeout" % (HEALTH_PERIOD, HEALTH_TIMEOUT))
    rows = [["probe", "result", "peak RSS (abs)", "health during", "health after"]]
    for label, limit, fn in PROBES:
        if len(sys.argv) > 2 and not any(label.startswith(x) for x in sys.argv[2:]):
            continue
        row = run_probe(binary, label, limit, fn)
        print("  done: " + label, file=sys.stderr, flush=True)
        rows.append(row)
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]))]
    for i, r in enumerate(rows):
        print(" | ".join(c.ljust(widths[k]) for k, c in enumerate(r)).rstrip())
        if i == 0:
            print("-+-".join("-" * w for w in widths))
    return 0


if __name__ == "__main__":
    sys.exit(main())
