#!/usr/bin/env python3
"""A fixed session against the real server, written out as a transcript.

Starts the program headless in a throw-away home, runs the same scripted
session of requests every time (every route under /api/, the workflow of a
repair from intake to pickup, error cases, a few static files) and prints one
block per request: what was sent and the reply's status line, headers and
body, exactly as received except for what differs from run to run.

    python3 bench/api_session.py [path/to/norvane] > transcript.txt
    diff before.txt transcript.txt

The binary defaults to build/norvane. A change meant to leave every answer
byte for byte the same leaves the diff empty.

Only what differs run to run is replaced, each distinct value by a
placeholder numbered by its first appearance, so that a reply which names an
earlier reply's identifier still shows the same placeholder:
  - the session token, the port and the throw-away folder;
  - identifiers (24 hex digits) and tracking codes (21 characters);
  - ISO times: those within seconds of the run's clock read <NOW> (the
    server's "now" falls either side of a second boundary), others
    <TIME-n>; plain dates <DATE-n>;
  - a backup archive's size in the listing, <SIZE> (its contents are
    random identifiers, so it compresses a few bytes either way).
Every time the session sends is a fixed shop-clock time on one of the last
three days, so transcripts of the same shop day compare whatever the hour;
period views (week, month) follow the calendar, so compare transcripts made
on the same day. The session keeps clear of midnight.

Reply headers are all printed except Date, Connection, Keep-Alive and
Content-Length (the body follows). Bodies that are not text, or are long
and not JSON, are printed as their size and SHA-256.

Standard library only.
"""

import datetime
import hashlib
import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

SHOP_OFFSET = datetime.timedelta(hours=1)  # Africa/Algiers, no summer time
MIDNIGHT_MARGIN = 120  # seconds; the session takes a few
NOW_SLACK = 5  # seconds either side of the run's clock that read as <NOW>


# ---------------------------------------------------------------- program

class Program:
    def __init__(self, binary):
        self.root = tempfile.mkdtemp(prefix="norvane-session-")
        home = os.path.join(self.root, "home")
        os.mkdir(home)
        self.home = home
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
        self.proc = subprocess.Popen([binary], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        url = self._read_address(20.0)
        parsed = urllib.parse.urlsplit(url)
        self.port = parsed.port
        self.token = urllib.parse.parse_qs(parsed.query)["t"][0]

    def _read_address(self, limit):
        deadline = time.monotonic() + limit
        out = b""
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.proc.stdout], [], [], 0.2)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 4096)
                if not chunk:
                    break
                out += chunk
                for line in out.decode("utf-8", "replace").splitlines():
                    if line.startswith("http://"):
                        return line.strip()
            elif self.proc.poll() is not None:
                break
        self.stop()
        raise SystemExit("the program did not print its address: " + out.decode("utf-8", "replace"))

    def backup_folder(self):
        return os.path.join(self.home, "Documents", "Norvane Software", "Sauvegardes")

    def wait_for_daily_backup(self, limit=20.0):
        # The daily task writes its archive right after start, on its own
        # thread; the listing is only stable once it is there (written under
        # a temporary name, then renamed).
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            try:
                if any(n.endswith(".nrvbak") for n in os.listdir(self.backup_folder())):
                    return
            except FileNotFoundError:
                pass
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        raise SystemExit("the daily backup did not appear")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for f in (self.proc.stdout, self.proc.stderr):
            if f:
                f.close()
        shutil.rmtree(self.root, ignore_errors=True)


# ------------------------------------------------------------------- HTTP

class Reply:
    def __init__(self, status_line, headers, body):
        self.status_line = status_line
        self.status = int(status_line.split()[1])
        self.headers = headers
        self.body = body

    def header(self, name):
        for k, v in self.headers:
            if k.lower() == name.lower():
                return v
        return None

    def json(self):
        try:
            return json.loads(self.body.decode("utf-8"))
        except ValueError:
            return None


def exchange(port, raw, timeout=30.0):
    """One request on its own connection; the reply is read to its end."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as sock:
        sock.sendall(raw)
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = sock.recv(65536)
            if not chunk:
                raise RuntimeError("connection closed before the reply's head")
            data += chunk
        head, rest = data.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        headers = []
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers.append((name, value.strip()))
        length = None
        for k, v in headers:
            if k.lower() == "content-length":
                length = int(v)
        while length is None or len(rest) < length:
            chunk = sock.recv(65536)
            if not chunk:
                break
            rest += chunk
        body = rest if length is None else rest[:length]
        return Reply(lines[0], headers, body)


# -------------------------------------------------------------- normalising

ISO_TIME = re.compile(rb"\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[+-]\d{2}:\d{2})")
DATE = re.compile(rb"(?<!\d)(?:19|20)\d\d-(?:0[1-9]|1[0-2])-(?:0[1-9]|[12]\d|3[01])(?![\dT])")
# An archive's size follows from how well its random contents compress.
ARCHIVE_SIZE = re.compile(rb'("name":"norvane-[^"]*\.nrvbak","size":)\d+')
HEX_ID = re.compile(rb"(?<![0-9a-fA-F])[0-9a-f]{24}(?![0-9a-fA-F])")
# A repair's tracking code is drawn at intake.
TRACKING = re.compile(rb"(?<![0-9A-Z])[2-9A-HJKMNP-Z]{21}(?![0-9A-Z])")


def parse_iso(text):
    t = text.decode()
    if t.endswith("Z"):
        t = t[:-1] + "+00:00"
    try:
        return datetime.datetime.fromisoformat(t).timestamp()
    except ValueError:
        return None


class Normaliser:
    def __init__(self, program, started):
        self.fixed = [
            (program.token.encode(), b"<TOKEN>"),
            (program.root.encode(), b"<ROOT>"),
            (program.root.replace("/", "\\/").encode(), b"<ROOT>"),
            (b"127.0.0.1:%d" % program.port, b"127.0.0.1:<PORT>"),
            (b"localhost:%d" % program.port, b"localhost:<PORT>"),
        ]
        self.started = started
        self.seen = {}  # (kind, value) -> placeholder
        self.counts = {}

    def _number(self, kind, value):
        key = (kind, value)
        if key not in self.seen:
            self.counts[kind] = self.counts.get(kind, 0) + 1
            self.seen[key] = b"<%s-%d>" % (kind, self.counts[kind])
        return self.seen[key]

    def _time(self, match):
        t = parse_iso(match.group(0))
        if t is not None and self.started - NOW_SLACK <= t <= time.time() + NOW_SLACK:
            return b"<NOW>"
        return self._number(b"TIME", match.group(0))

    def __call__(self, data):
        for old, new in self.fixed:
            data = data.replace(old, new)
        data = HEX_ID.sub(lambda m: self._number(b"ID", m.group(0)), data)
        data = TRACKING.sub(lambda m: self._number(b"TRACKING", m.group(0)), data)
        data = ISO_TIME.sub(self._time, data)
        data = DATE.sub(lambda m: self._number(b"DATE", m.group(0)), data)
        data = ARCHIVE_SIZE.sub(rb"\1<SIZE>", data)
        return data


# ---------------------------------------------------------------- session

class Session:
    def __init__(self, program, out, started):
        self.program = program
        self.out = out
        self.count = 0
        self.normalise = Normaliser(program, started)
        self.ids = {}

    def request(self, method, path, body=None, *, session="ok", content_type=None,
                declared_length=None, headers=(), raw_body=False):
        """Sends one request and writes its block. body: a value sent as
        JSON, or bytes sent as they are; declared_length: a Content-Length
        sent without the body, for refusals made on the length alone."""
        if body is None:
            data = b""
        elif isinstance(body, (bytes, bytearray)):
            data = bytes(body)
        else:
            data = json.dumps(body, ensure_ascii=False, separators=(",", ":")).encode()
        sent = [("Host", "127.0.0.1:%d" % self.program.port)]
        sent += list(headers)
        if session == "ok":
            sent.append(("X-Session", self.program.token))
        elif session == "wrong":
            sent.append(("X-Session", "0" * 48))
        if body is not None or declared_length is not None:
            sent.append(("Content-Type", content_type or "application/json"))
        length = declared_length if declared_length is not None else len(data)
        if method in ("POST", "PATCH", "PUT") or length:
            sent.append(("Content-Length", str(length)))
        sent.append(("Connection", "close"))
        head = "%s %s HTTP/1.1\r\n" % (method, path)
        head += "".join("%s: %s\r\n" % kv for kv in sent) + "\r\n"
        payload = b"" if declared_length is not None else data
        reply = exchange(self.program.port, head.encode() + payload)

        self.count += 1
        block = b"=== %03d %s %s\n" % (self.count, method.encode(), path.encode())
        for k, v in sent:
            if k in ("Host", "Connection"):
                continue
            block += b"> %s: %s\n" % (k.encode(), v.encode())
        if declared_length is not None:
            block += b"> (%d bytes declared, none sent)\n" % declared_length
        elif data:
            block += b">\n" + self._shown(data, "text/plain" if raw_body else "application/json", 2048) + b"\n"
        block += b"< " + reply.status_line.encode("latin-1") + b"\n"
        for k, v in reply.headers:
            if k.lower() in ("date", "connection", "keep-alive", "content-length"):
                continue
            block += b"< %s: %s\n" % (k.encode("latin-1"), v.encode("latin-1"))
        if reply.body:
            block += b"<\n" + self._shown(reply.body, reply.header("Content-Type") or "") + b"\n"
        block += b"\n"
        self.out.write(self.normalise(block))
        self.out.flush()
        return reply

    @staticmethod
    def _shown(data, content_type, longest=None):
        text = content_type.startswith(("application/json", "text/"))
        if longest is not None:
            text = len(data) <= longest
        elif text and not content_type.startswith("application/json"):
            text = len(data) <= 16384
        if text:
            return data
        return b"[%d bytes, sha256 %s]" % (len(data), hashlib.sha256(data).hexdigest().encode())

    def api(self, method, route, body=None, **kw):
        return self.request(method, "/api/" + route, body, **kw)


def shop_clock(days_ago, hh, mm, ss=0):
    """A fixed shop-clock time on a day before today, as the server writes it."""
    now_shop = datetime.datetime.now(datetime.timezone.utc) + SHOP_OFFSET
    day = now_shop.date() - datetime.timedelta(days=days_ago)
    local = datetime.datetime(day.year, day.month, day.day, hh, mm, ss, tzinfo=datetime.timezone.utc)
    return (local - SHOP_OFFSET).strftime("%Y-%m-%dT%H:%M:%SZ")


def shop_date(days_ago):
    now_shop = datetime.datetime.now(datetime.timezone.utc) + SHOP_OFFSET
    return (now_shop.date() - datetime.timedelta(days=days_ago)).isoformat()


def away_from_midnight():
    # The session reads "today" many times; across a midnight (the shop's,
    # or the PC's, which names the backups) two readings disagree.
    while True:
        now = time.time()
        shop = datetime.datetime.fromtimestamp(now, datetime.timezone.utc) + SHOP_OFFSET
        local = datetime.datetime.fromtimestamp(now)
        left = min(86400 - (d.hour * 3600 + d.minute * 60 + d.second) for d in (shop, local))
        if left > MIDNIGHT_MARGIN:
            return
        time.sleep(left + 2)


def q(**params):
    return "?" + urllib.parse.urlencode(params)


def run(s):
    # ---- static files and the doors in front of the API
    index = s.request("GET", "/", session="none")
    s.request("GET", "/index.html", session="none")
    script = re.search(rb'src="(/assets/[^"]+\.js)"', index.body)
    s.request("GET", script.group(1).decode() if script else "/assets/missing.js", session="none")
    s.request("GET", "/icon.png", session="none")
    s.request("GET", "/nothing-here.txt", session="none")
    s.api("GET", "status", session="none")
    s.api("GET", "sync/state", session="none")
    s.api("GET", "store/profile", session="none")
    s.api("GET", "repairs", session="wrong")
    s.api("GET", "nothing/here")
    s.api("GET", "status", headers=[("Origin", "http://evil.example")])
    s.api("BREW", "status")
    s.api("POST", "pin/verify", b'{"pin":"' + b"9" * 5000 + b'"}')
    s.api("POST", "repairs", declared_length=2 * 1024 * 1024)
    s.api("POST", "repairs", b"[" * 200 + b"]" * 200)

    # ---- the shop's profile
    s.api("GET", "store/profile")
    s.api("PATCH", "store/profile", {"lang": "ar"})
    s.api("PATCH", "store/profile", {
        "storeName": "Atelier Réparation « Nour »", "city": "Oran", "address": "12, rue Larbi Ben M'hidi",
        "phone": "041 23 45 67", "email": "nour@example.dz", "openingHours": "9h–19h",
        "showQuoteToCustomer": True, "technicians": ["Karim", "سمير", "karim ", "Amine"],
        "deviceModels": ["Samsung Galaxy A52", "iPhone 11"], "issuePresets": ["Écran cassé", "Batterie"]})
    s.api("PATCH", "store/profile", b"{not json", raw_body=True)
    s.api("GET", "public/settings")
    s.api("GET", "notifications")
    s.api("POST", "guide/seen")
    s.api("GET", "status")

    # ---- intakes
    def intake(name, body):
        r = s.api("POST", "repairs", body)
        doc = r.json() or {}
        s.ids[name] = doc.get("id", "0" * 24)
        return doc

    intake("a", {"customerName": "Jérôme Lefèvre", "customerPhone": "0550 12 34 56",
                 "deviceModel": "Samsung Galaxy A52", "issue": "Écran cassé", "price": 12000,
                 "deposit": 3000, "technicianName": "karim", "at": shop_clock(3, 9, 15)})
    intake("b", {"customerName": "محمد بن علي", "customerPhone": "+213 661 23 45 67",
                 "deviceModel": "iPhone 11", "issue": "البطارية لا تشحن", "issue2": "الشاشة",
                 "price": 8000, "partLabel": "Batterie", "partCost": 3500,
                 "technicianName": "سمير", "at": shop_clock(3, 10, 40)})
    intake("c", {"customerName": "Zoé D'Arcy", "deviceModel": "Huawei P30",
                 "issue": "Tombé dans l'eau", "notes": "Client dit : \"ne s'allume plus\"\n\tà voir",
                 "status": "QUEUED", "technicianName": "سمير", "at": shop_clock(2, 11, 5)})
    intake("d", {"customerPhone": "07 70 11 22 33", "deviceModel": "Xiaomi Redmi Note 9",
                 "issue": "Connecteur de charge", "price": 2500, "technicianName": "Karim",
                 "at": shop_clock(2, 15, 30)})
    intake("e", {"customerName": "أحمد", "customerPhone": "0661 99 88 77", "deviceModel": "Oppo A15",
                 "issue": "Haut-parleur", "issue2": "Micro", "issue3": "Vibreur", "price": 4000,
                 "deposit": 4000, "partLabel": "Haut-parleur", "partCost": 900, "status": "IN_PROGRESS",
                 "technicianName": "KARIM", "at": shop_clock(1, 9, 45)})
    intake("f", {"customerName": "  Jérôme   Lefèvre ", "customerPhone": "0550123456",
                 "deviceModel": "  Nokia 3310  ", "issue": " Clavier ", "price": 1500,
                 "technicianName": "Karim", "status": "BOGUS", "at": shop_clock(1, 17, 20)})
    # A time the server cannot take (in the future) stands for now: the one
    # repair of today.
    intake("g", {"customerName": "Sarah", "deviceModel": "iPhone 11", "issue": "Batterie",
                 "price": 6000, "deposit": 1000, "technicianName": "Karim", "at": "2999-01-01T00:00:00Z"})
    for bad in ({"deviceModel": "X", "issue": "Y"},
                {"deviceModel": "X", "issue": "Y", "technicianName": "Inconnu"},
                {"issue": "Y", "technicianName": "Karim"},
                {"deviceModel": "X", "issue": "Y", "technicianName": "Karim", "price": 10 ** 13}):
        s.api("POST", "repairs", bad)
    s.api("POST", "repairs", b"[1,2]")

    a, b, c, d = (s.ids[k] for k in "abcd")

    # ---- one repair through the whole workflow
    s.api("GET", "repairs/" + a)
    s.api("PATCH", "repairs/" + a, {"notes": "Écran + vitre", "price": 13000, "customerPhone": "0550-12-34-57"})
    s.api("PATCH", "repairs/" + a, {"technicianName": "Inconnu"})
    s.api("PATCH", "repairs/" + a, b"{", raw_body=True)
    s.api("POST", "repairs/%s/status" % a, {"status": "QUEUED", "at": shop_clock(3, 9, 30)})
    s.api("POST", "repairs/%s/status" % a, {"status": "IN_PROGRESS", "note": "Pièce commandée",
                                            "at": shop_clock(3, 12, 0)})
    # Dated before the change it follows: it is dated one second after.
    s.api("POST", "repairs/%s/status" % a, {"status": "WAITING_PART", "at": shop_clock(3, 11, 0)})
    s.api("POST", "repairs/%s/status" % a, {"status": "IN_PROGRESS", "at": shop_clock(2, 9, 0)})
    s.api("POST", "repairs/%s/status" % a, {"status": "IN_PROGRESS", "at": shop_clock(2, 9, 10)})
    s.api("POST", "repairs/%s/costs" % a, {"type": "PART", "label": "Écran OLED", "amount": 4500})
    other = s.api("POST", "repairs/%s/costs" % a, {"type": "OTHER", "label": "Transport", "amount": 500})
    s.api("POST", "repairs/%s/costs" % a, {"type": "odd", "label": "Trop", "amount": 10 ** 13})
    costs = (other.json() or {}).get("costs") or [{}]
    s.api("DELETE", "repairs/%s/costs/%s" % (a, costs[-1].get("id", "none")))
    pay = s.api("POST", "repairs/%s/payments" % a, {"amount": 2000, "method": "CARD",
                                                    "note": "Deuxième acompte", "at": shop_clock(2, 10, 0)})
    s.api("POST", "repairs/%s/payments" % a, {"amount": 10 ** 13})
    s.api("POST", "repairs/%s/status" % a, {"status": "COMPLETED", "at": shop_clock(2, 16, 0)})
    s.api("POST", "repairs/%s/paid" % a, {"paid": 10000, "at": shop_clock(2, 16, 5)})
    s.api("POST", "repairs/%s/pay-balance" % a)
    payments = (pay.json() or {}).get("payments") or [{}]
    s.api("DELETE", "repairs/%s/payments/%s" % (a, payments[-1].get("id", "none")))
    s.api("POST", "repairs/%s/status" % a, {"status": "PICKED_UP", "at": shop_clock(1, 10, 0)})
    s.api("POST", "repairs/%s/paid" % a, {"paid": 1000})
    s.api("POST", "repairs/%s/pay-balance" % a)
    s.api("GET", "repairs/" + a)

    # ---- a repair that cannot be fixed, then is taken up again
    s.api("POST", "repairs/%s/status" % b, {"status": "NOT_REPAIRED", "reason": "Carte mère HS",
                                            "at": shop_clock(1, 11, 0)})
    s.api("PATCH", "repairs/" + b, {"price": None, "notRepairedReason": "Carte mère  HS (confirmé)"})
    s.api("POST", "repairs/%s/pay-balance" % b)
    s.api("POST", "repairs/%s/status" % b, {"status": "DEPOSITED", "at": shop_clock(1, 12, 0)})
    s.api("POST", "repairs/%s/status" % d, {"status": "NOT_REPAIRED", "reason": "Irréparable",
                                            "at": shop_clock(1, 13, 0)})

    # ---- a repair without a price, paid, then deleted
    s.api("POST", "repairs/%s/paid" % c, {"paid": 500, "at": shop_clock(2, 12, 0)})
    s.api("PATCH", "repairs/" + c, {"price": 3000, "clearPrice": True})
    s.api("DELETE", "repairs/" + c)
    s.api("GET", "repairs/" + c)
    s.api("DELETE", "repairs/" + c)

    # ---- addresses that name nothing
    s.api("GET", "repairs/" + "0" * 24)
    s.api("POST", "repairs/%s/payments" % ("0" * 24), {"amount": 100})
    s.api("PUT", "repairs/" + a, {"notes": "x"})
    s.api("GET", "repairs/%s/nothing" % a)
    s.api("DELETE", "repairs/%s/costs" % a)

    # ---- lists
    for params in ({}, {"filter": "workshop", "sort": "price", "dir": "asc"},
                   {"status": "NOT_REPAIRED"}, {"q": "jerome lefevre"}, {"q": "احمد"},
                   {"q": "661 23"}, {"period": "today"},
                   {"period": "last7", "sort": "margin"},
                   {"period": "custom", "from": shop_date(3), "to": shop_date(2), "sort": "reference",
                    "dir": "desc"},
                   {"page": "2", "pageSize": "2"}, {"page": "99"}, {"page": "-3", "pageSize": "0"},
                   {"pageSize": "1000", "sort": "deviceModel", "dir": "asc"}, {"dir": "asc"},
                   {"unpaidOnly": "true", "technician": "karim"}):
        s.api("GET", "repairs" + (q(**params) if params else ""))

    # ---- customers
    for params in ({}, {"q": "lefevre"}, {"q": "محمد"}, {"page": "2", "pageSize": "2"}):
        s.api("GET", "store/customers" + (q(**params) if params else ""))

    # ---- dashboard, each period
    for params in ({}, {"period": "today"}, {"period": "yesterday"}, {"period": "week"},
                   {"period": "last7"}, {"period": "last30"}, {"period": "month"}, {"period": "all"},
                   {"period": "custom", "from": shop_date(3), "to": shop_date(1)},
                   {"period": "custom", "from": "2026-02-30", "to": "x"}):
        s.api("GET", "store/dashboard" + (q(**params) if params else ""))

    s.api("GET", "sync/state")

    # ---- the PIN (fewer than five wrong guesses in a row)
    s.api("POST", "pin/verify", {"pin": "1234"})
    s.api("POST", "pin/set", {})
    s.api("POST", "pin/set", {"pin": "12"})
    s.api("POST", "pin/set", {"pin": "2468"})
    s.api("GET", "status")
    s.api("POST", "pin/verify", {"pin": "0000"})
    s.api("POST", "pin/verify", b"nonsense", raw_body=True)
    s.api("POST", "pin/verify", {"pin": "2468"})
    s.api("POST", "pin/set", {"pin": "", "current": "2468"})
    s.api("GET", "status")

    # ---- backups
    s.api("GET", "backup/list")
    s.api("POST", "backup/now")
    listing = s.api("GET", "backup/list")
    s.api("POST", "backup/restore", {})
    s.api("POST", "backup/restore", {"name": "norvane-1999-01-01.nrvbak"})
    s.api("POST", "backup/restore", b"PK\x03\x04 not really an archive", content_type="application/zip")
    items = (listing.json() or {}).get("items") or [{}]
    s.api("POST", "backup/restore", {"name": items[0].get("name", "none")})
    s.api("GET", "repairs" + q(pageSize="3"))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "norvane")
    away_from_midnight()
    started = time.time()
    program = Program(binary)
    try:
        program.wait_for_daily_backup()
        s = Session(program, sys.stdout.buffer, started)
        run(s)
        print("requests: %d" % s.count, file=sys.stderr)
    finally:
        program.stop()


if __name__ == "__main__":
    main()
