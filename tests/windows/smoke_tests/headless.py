"""Headless serving, and the console's close, log-off and shut-down events."""

from .common import *  # noqa: F401,F403

class Headless:
    """One headless start, its address read from its pipe."""

    def __init__(self, s, exe=None):
        self.s = s
        self.proc = s.start({"NORVANE_HEADLESS": "1"}, exe, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = read_line(self.proc.stdout, 120)
        if line is None:
            stop(self.proc)
            raise Failure(f"no address printed within 120 s (stderr {self.proc.stderr.read()[-500:]!r})")
        self.url = line.rstrip("\r\n")
        check(URL_RE.match(self.url), f"the first line is not the interface address: {line!r}")

    def console_event(self, event):
        rc, out = self.s.probe("console-event", EXE_NAME, event)
        check(rc == 0, f"the {event} event was not delivered: {out}")
        code = wait_exit(self.proc, 60, f"the console {event} event")
        check(code == 0, f"the program exited {code} after the {event} event")


def test_headless(s):
    h = Headless(s)
    try:
        base = h.url.split("/?", 1)[0]
        status, ctype, body = http("GET", base + "/")
        with open(os.path.join(ROOT, "ui", "dist", "index.html"), "rb") as f:
            check(status == 200 and ctype.startswith("text/html") and body == f.read(), f'"/" answered {status} {ctype}')
        status, ctype, body = http("GET", base + "/api/status")
        check(status == 200 and ctype.startswith("application/json"), f"/api/status answered {status} {ctype}")
        check(json.loads(body).get("appVersion") == "1.0.0", f"/api/status: {body!r}")
        check(os.path.isfile(os.path.join(s.data_dir(), "norvane.db")), "no database")
        # The start-up backup runs beside the requests, not ahead of them.
        archives = eventually(lambda: glob.glob(os.path.join(s.backup_dir(), "norvane-*.nrvbak")), 60,
                              f"the start-up backup in {s.backup_dir()}")
        check(len(archives) == 1, f"one start-up backup expected in {s.backup_dir()}, found {archives}")
        with zipfile.ZipFile(archives[0]) as z:
            check(z.testzip() is None, "the backup archive is damaged")
        h.console_event("close")
        s.check_closed()
        return f"{base} served index.html and status 1.0.0; console close: exit 0, database closed"
    finally:
        stop(h.proc)


def test_console_event(s, event):
    h = Headless(s)
    try:
        take_in_repair(h.url)
        h.console_event(event)
        fields = s.check_closed(repairs=1)
        return f"exit 0, database closed, outbox {fields['outbox']}"
    finally:
        stop(h.proc)
