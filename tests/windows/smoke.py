#!/usr/bin/env python3
"""Smoke tests of the Windows build, run under Wine from scripts/test-windows.

  smoke.py BUILD_DIR TEMPLATE_PREFIX

The run has a Wine session of its own: a copy of the template prefix in a
temporary folder, its own wineserver (started here, ended by `wineserver -k`
on that prefix only, then waited for with `wineserver -w`), its own Xvfb display (its
number told by Xvfb itself through -displayfd) and a hidden window held open
for the whole run, so that Wine's desktop does not go away between programs.
Every wait is on something observable: a line on a pipe, a line in the fake
runtime's call log, a window of a given class and title as Windows itself
lists it (norvane-winprobe.exe, inside Wine), a file, the process's end.
Deadlines are generous and their failures say what was awaited.

  imports, resources       the import table and the resources of the executable
  headless                 NORVANE_HEADLESS=1: the address on a pipe, "/" and
                           /api/status answer, the database and the start-up
                           backup are in place; a console close event ends it
  console-logoff, console-shutdown
                           the same events the system sends at log-off and
                           shut-down, after a repair was taken in: exit 0, the
                           database closed whole, the outbox row kept
  second-start             without a runtime, the first copy shows its message
                           box; a second start exits 0 and leaves one box
  webview2-box             that box says how to install the runtime; OK ends the
                           program with the database closed
  fake-runtime             on the fake runtime: the window, its web view on the
                           served address, closed as Alt+F4 does
  end-session              log-off told to the window: exit 0, database closed
  fake-runtime-fails       the controller refused: a message naming the cause
                           and the profile folder, not the install text
  profile-folder           a file where the profile folder goes: said so,
                           before the runtime is asked
  browser-crash            the browser process dies: a new web view, same address
  browser-crash-fails      ... and cannot be made again: the message, exit 0
  new-windows              the page asks for windows: none opens, only the
                           https address goes to the system's browser
  setup-resources          the setup's icon (the program's images), version
                           texts and asInvoker manifest
  setup-refused            while the program runs, a silent setup ends with 2
                           and installs nothing
  setup-install            a silent setup: the program, its uninstaller, three
                           shortcuts with its icon, the uninstall entry
  setup-installed-runs     the installed copy starts headless and answers
  setup-over               installed again: the program replaced, the shop's
                           files, the data and the Startup choice kept
  uninstall                refused while the program runs; then the program,
                           shortcuts and entry go, the data and a backup stay
  setup-by-hand            the pages clicked through; the missing WebView2
                           runtime told, Microsoft's page opened on Yes; the
                           program started from the last page
  setup-languages          French, Arabic, French for other languages; Cancel
  uninstall-by-hand        the uninstaller's pages say the data and backups stay
  window-host              tests/norvane-window-tests.exe, one result per test

Ends with "smoke: N passed, M failed".
"""

import glob
import json
import ntpath
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import xml.etree.ElementTree as ET
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SHOTS = os.path.join(ROOT, "tests", "windows", "screenshots")
EXE_NAME = "Norvane Software.exe"
URL_RE = re.compile(r"^http://127\.0\.0\.1:(\d+)/\?t=([0-9a-f]{32,})$")
MAIN_CLASS, TITLE, BOX_CLASS = "NorvaneSoftwareWindow", "Norvane Software", "#32770"
IDOK, IDYES, IDNO = 1, 6, 7
# The message texts, as src/shell/start_messages.h writes them.
MISSING_TEXT = ["Le composant Microsoft Edge WebView2 est introuvable.", "", "Installez-le depuis :",
                "https://developer.microsoft.com/microsoft-edge/webview2/", "puis relancez Norvane Software."]
FAILED_TITLE = "Le composant Microsoft Edge WebView2 n'a pas pu afficher Norvane Software."
PROFILE = "C:\\users\\{user}\\AppData\\Local\\Norvane Software\\WebView2"


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def eventually(probe, seconds, what, step=0.1):
    """probe()'s first true value within `seconds`, else a Failure naming what was awaited."""
    end = time.monotonic() + seconds
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"{what}: not within {seconds} s")
        time.sleep(step)


def read_line(stream, timeout):
    """The first line of a pipe, or None when none came within timeout."""
    got = []
    t = threading.Thread(target=lambda: got.append(stream.readline()), daemon=True)
    t.start()
    t.join(timeout)
    return got[0].decode("utf-8", "replace") if got else None


def http(method, url, body=None, session=None):
    """(status, content type, body bytes)."""
    req = urllib.request.Request(url, method=method, data=body.encode() if body is not None else None)
    if body is not None:
        req.add_header("Content-Type", "application/json")
    if session:
        req.add_header("X-Session", session)
    try:
        with urllib.request.urlopen(req, timeout=60) as r:
            return r.status, r.headers.get("Content-Type", ""), r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.headers.get("Content-Type", ""), e.read()


def stop(proc, timeout=30):
    """Ends a process the test could not end the normal way."""
    if proc.poll() is None:
        proc.kill()
        proc.wait(timeout)
    return proc.returncode


def wait_exit(proc, seconds, what):
    try:
        return proc.wait(seconds)
    except subprocess.TimeoutExpired:
        raise Failure(f"the program did not end within {seconds} s after {what}")


class Session:
    """The run's own Wine session and X display (see the top of this file)."""

    def __init__(self, build, template):
        self.build = build
        self.exe = os.path.join(build, EXE_NAME)
        self.template = template
        self.probe_exe = os.path.join(build, "tests", "norvane-winprobe.exe")
        self.tmp = self.xvfb = self.server = self.holder = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        check(os.path.isfile(os.path.join(self.template, "system.reg")), f"no Wine prefix at {self.template}")
        self.tmp = tempfile.mkdtemp(prefix="norvane-smoke-")
        self.prefix = os.path.join(self.tmp, "prefix")
        subprocess.run(["cp", "-a", self.template, self.prefix], check=True, timeout=600)
        self.drive_c = os.path.join(self.prefix, "drive_c")

        # Xvfb writes its display number on the pipe once it accepts clients.
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x900x24", "-nolisten", "tcp"],
                                     pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        ready, _, _ = select.select([r], [], [], 60)
        number = os.read(r, 32).decode().strip() if ready else ""
        os.close(r)
        check(number.isdigit(), "Xvfb told no display number within 60 s")
        self.display = f":{number}"

        # No winemenubuilder: the shortcuts the setup makes would otherwise
        # turn into menu entries in the Linux home folder.
        overrides = ",".join(o for o in (os.environ.get("WINEDLLOVERRIDES"), "winemenubuilder.exe=d") if o)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG=os.environ.get("WINEDEBUG", "-all"),
                        DISPLAY=self.display, WINEDLLOVERRIDES=overrides)
        for name in ("NORVANE_HEADLESS", "NORVANE_FAKE_WEBVIEW2", "NORVANE_FAKE_WEBVIEW2_LOG", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # It returns once it serves; persistent, so that it outlives the gaps between programs.
        subprocess.run(["wineserver", "-p"], env=self.env, timeout=120, **quiet)
        self.server = True
        # Wine's services and its desktop start on this display, where they
        # inherit no pipe of ours.
        subprocess.run(["wine", "cmd", "/c", "exit"], env=self.env, timeout=300, **quiet)
        self.holder = subprocess.Popen(["wine", self.probe_exe, "hold"], env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        # Wine's desktop process can take minutes to come up with every core busy.
        line = read_line(self.holder.stdout, 360)
        check(line and line.strip() == "holding", f"the desktop holder did not start: {line!r}")
        listed = self.windows()
        check("class=NorvaneProbeHold " in listed, f"the holder's window is not on Wine's desktop:\n{listed}")
        self.user = self._user()

    def __exit__(self, *exc):
        if self.holder:
            stop(self.holder)
        if self.server:
            # This prefix's server only; -w waits until it has gone.
            for flag in ("-k", "-w"):
                subprocess.run(["wineserver", flag], env=self.env, timeout=120, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(30)
            except subprocess.TimeoutExpired:
                stop(self.xvfb)
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)

    # ---- the prefix's folders
    def _user(self):
        homes = [h for h in glob.glob(os.path.join(self.drive_c, "users", "*"))
                 if os.path.basename(h) != "Public" and os.path.isdir(h)]
        check(len(homes) == 1, f"one user profile in the prefix, found {homes}")
        return os.path.basename(homes[0])

    def home(self):
        return os.path.join(self.drive_c, "users", self.user)

    def data_dir(self):
        return os.path.join(self.drive_c, "ProgramData", "Norvane Software")

    def backup_dir(self):
        return os.path.join(self.home(), "Documents", "Norvane Software", "Sauvegardes")

    def web_profile(self):
        return os.path.join(self.home(), "AppData", "Local", "Norvane Software", "WebView2")

    def reset_folders(self):
        for d in (self.data_dir(), os.path.dirname(self.backup_dir()), os.path.dirname(self.web_profile())):
            if os.path.isdir(d):
                shutil.rmtree(d)
            elif os.path.lexists(d):
                os.unlink(d)

    # ---- programs
    def start(self, env=None, exe=None, **kw):
        """The program (the built one unless told), from empty folders."""
        self.reset_folders()
        return subprocess.Popen(["wine", exe or self.exe], env=dict(self.env, **(env or {})), **kw)

    def run(self, args, env=None, timeout=120):
        """A Windows program run to its end, its output captured. Debian's Wine
        has no preloader, and about one start in a few thousand ends with
        status 1 before the program runs, having written nothing: only such a
        start is made again, once, and said (never a program that wrote
        anything or ended any other way)."""
        env = dict(self.env, **(env or {}))
        out = subprocess.run(["wine"] + args, env=env, capture_output=True, timeout=timeout)
        if out.returncode == 1 and not out.stdout and not out.stderr:
            print(f"smoke: Wine ended with status 1 before {args[0]} started; starting it again", flush=True)
            out = subprocess.run(["wine"] + args, env=env, capture_output=True, timeout=timeout)
        return out

    def probe(self, *args, timeout=180):
        out = self.run([self.probe_exe] + [str(a) for a in args], timeout=timeout)
        return out.returncode, out.stdout.decode("utf-8", "replace").replace("\r", "")

    def windows(self):
        return self.probe("windows")[1]

    def wait_window(self, cls, title, seconds, proc=None, text=None):
        """(hwnd, the texts it shows) of the visible window Windows lists with
        that class and title (and showing `text`, when given)."""
        rc, out = self.probe("wait-window", cls, title, seconds, *([text] if text else []), timeout=seconds + 120)
        if rc != 0:
            code = proc.poll() if proc else None
            err = proc.stderr.read().decode(errors="replace")[-500:] if proc and code is not None and proc.stderr else ""
            raise Failure(f"{out.strip()} (program exit {code}) {err}\nwindows:\n{self.windows()}")
        m = re.match(r"window (0x[0-9a-f]+) ", out)
        texts = [line[6:] for line in out.splitlines() if line.startswith("text: ")]
        return m.group(1), texts

    def screenshot(self, name):
        os.makedirs(SHOTS, exist_ok=True)
        path = os.path.join(SHOTS, name)
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=True, timeout=60)
        check(os.path.getsize(path) > 0, "empty screenshot")
        return os.path.relpath(path, ROOT)

    def database(self):
        """{integrity_check, repairs, outbox} of the program's database, read by norvane-dbcheck.exe."""
        db = os.path.join(self.data_dir(), "norvane.db")
        check(os.path.isfile(db), f"no database at {db}")
        out = self.run([os.path.join(self.build, "tests", "norvane-dbcheck.exe"),
                        "C:\\ProgramData\\Norvane Software\\norvane.db"])
        text = out.stdout.decode(errors="replace").replace("\r", "")
        fields = dict(line.split(": ", 1) for line in text.splitlines() if ": " in line)
        check(out.returncode == 0 and fields.get("integrity_check") == "ok", f"database check: {text}{out.stderr[-300:]!r}")
        return fields

    def check_closed(self, repairs=None):
        """The database was closed whole: closing the last connection folds the WAL into the file."""
        wal = os.path.join(self.data_dir(), "norvane.db-wal")
        check(not os.path.exists(wal) or os.path.getsize(wal) == 0, "the WAL is left behind: the database was not closed")
        fields = self.database()
        if repairs is not None:
            check(fields.get("repairs") == str(repairs), f"repairs in the database: {fields}")
            check(int(fields.get("outbox", "-1")) >= repairs, f"unsent rows lost from the outbox: {fields}")
        return fields


def take_in_repair(url):
    """One repair taken in through the API of the program at `url`."""
    base, token = url.split("/?", 1)[0], url.split("t=", 1)[1]
    body = json.dumps({"deviceModel": "Galaxy A52", "issue": "Écran cassé", "technicianName": "Karim"})
    status, _, reply = http("POST", base + "/api/repairs", body, token)
    check(status == 201, f"intake answered {status}: {reply[:300]!r}")


# ---------------------------------------------------------------- headless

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


# ------------------------------------------------- the WebView2 message box

class BoxRun:
    """One start without a runtime, kept for the two tests of its message box."""

    def __init__(self, s):
        self.s = s
        self.proc = s.start(stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.box, self.texts = s.wait_window(BOX_CLASS, TITLE, 120, self.proc)


def visible_boxes(s):
    return [line for line in s.windows().splitlines()
            if "visible=1" in line and f"class={BOX_CLASS} " in line and line.endswith(f"title={TITLE}")]


def test_second_start(run):
    t = time.monotonic()
    second = run.s.run([run.s.exe], timeout=120)
    took = time.monotonic() - t
    check(second.returncode == 0, f"the second start exited {second.returncode}: {second.stderr[-500:]!r}")
    check(run.proc.poll() is None, "the first copy ended when the second started")
    boxes = visible_boxes(run.s)
    check(len(boxes) == 1, f"{len(boxes)} message boxes after the second start:\n{boxes}")
    return f"second copy exited 0 after {took:.1f} s; the first still shows its message"


def test_webview2_box(run):
    check(run.texts == MISSING_TEXT, f"the box says {run.texts}")
    shot = run.s.screenshot("webview2-message.png")
    rc, out = run.s.probe("click", run.box, IDOK)
    check(rc == 0, f"OK could not be pressed: {out}")
    code = wait_exit(run.proc, 60, "OK was pressed")
    check(code == 0, f"the program exited {code} after its message")
    run.s.check_closed()
    return f"the install text; OK, exit 0, database closed; screenshot {shot}"


# ------------------------------------------------------ the fake runtime

RUNTIME_GUID = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"


def updater_key(kind):
    return f"HKCU\\Software\\Microsoft\\EdgeUpdate\\{kind}\\{RUNTIME_GUID}"


class FakeRuntime:
    """Our fake WebView2 runtime, registered for the prefix's user as the
    runtime's updater would, for one start of the program; its calls are
    logged to a file the test reads."""

    VERSION = "120.0.2210.91"

    def __init__(self, s, mode=None):
        self.s, self.mode = s, mode
        self.root = os.path.join(s.drive_c, "fake-webview2")
        self.log = os.path.join(self.root, "calls.log")
        self.proc = None

    def __enter__(self):
        shutil.rmtree(self.root, ignore_errors=True)
        dll_dir = os.path.join(self.root, self.VERSION, "EBWebView", "x64")
        os.makedirs(dll_dir)
        shutil.copy(os.path.join(self.s.build, "tests", "fake-webview2", "EmbeddedBrowserWebView.dll"), dll_dir)
        for kind, name, value in (("Clients", "pv", self.VERSION),
                                  ("ClientState", "EBWebView", f"C:\\fake-webview2\\{self.VERSION}")):
            out = self.s.run(["reg", "add", updater_key(kind), "/v", name, "/t", "REG_SZ", "/d", value, "/f", "/reg:32"])
            check(out.returncode == 0, f"reg add {kind}: {out.stderr[-300:]!r}")
        return self

    def start(self, before=None):
        env = {"NORVANE_FAKE_WEBVIEW2_LOG": "C:\\fake-webview2\\calls.log"}
        if self.mode:
            env["NORVANE_FAKE_WEBVIEW2"] = self.mode
        self.s.reset_folders()
        if before:
            before()
        self.proc = subprocess.Popen(["wine", self.s.exe], env=dict(self.s.env, **env), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
        return self.proc

    def calls(self):
        if not os.path.exists(self.log):
            return ""
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_calls(self, pattern, seconds, what):
        """The log once `pattern` matches it."""
        return eventually(lambda: re.search(pattern, self.calls(), re.M) and self.calls(), seconds,
                          f"{what}; calls so far:\n{self.calls()}")

    def window(self):
        hwnd, _ = self.s.wait_window(MAIN_CLASS, TITLE, 120, self.proc)
        calls = self.wait_calls(r"^navigate ", 120, "the web view was not sent to the interface")
        url = re.search(r"^navigate (\S+)$", calls, re.M).group(1)
        check(URL_RE.match(url), f"navigated to {url!r}")
        return hwnd, url

    def close_window(self, hwnd):
        rc, out = self.s.probe("close", hwnd)
        check(rc == 0, f"the window could not be asked to close: {out}")
        code = wait_exit(self.proc, 60, "its window was closed")
        check(code == 0, f"the program exited {code}")

    def __exit__(self, *exc):
        if self.proc:
            stop(self.proc)
        for kind in ("Clients", "ClientState"):
            self.s.run(["reg", "delete", updater_key(kind), "/f", "/reg:32"])
        shutil.rmtree(self.root, ignore_errors=True)


def expect_misuse_free(calls):
    for bad in ("unexpected slot", "used after release", "closed controller used", "handlers left", "refuses",
                "answers anything"):
        check(bad not in calls, f"{bad!r} in the calls:\n{calls}")


def test_fake_runtime(s):
    """The program as the shop runs it, on a runtime that is our fake."""
    with FakeRuntime(s) as fake:
        fake.start()
        hwnd, url = fake.window()
        calls = fake.calls()
        for line in ("devtools 0", "contextmenus 0", "statusbar 0", "newwindow added", "processfailed added", "visible 1"):
            check(line in calls.splitlines(), f"no {line!r}; calls:\n{calls}")
        status, _, body = http("GET", url)
        check(status == 200 and b"<html" in body.lower(), f"the address answered {status}")
        shot = s.screenshot("fake-runtime-window.png")
        # The web view's bounds follow the window: first its 1366 x 820 frame's
        # client area, then, maximised, the whole 1600 px wide screen.
        sizes = [tuple(map(int, m)) for m in re.findall(r"^bounds 0,0 (\d+)x(\d+)$", calls, re.M)]
        check(sizes and 1300 <= sizes[0][0] <= 1366 and 760 <= sizes[0][1] <= 820,
              f"first bounds {sizes[:1]} are not the client area of 1366 x 820; calls:\n{calls}")
        check(sizes[-1][0] >= 1500, f"not maximised on the 1600 px screen: {sizes}")
        take_in_repair(url)
        fake.close_window(hwnd)
        calls = fake.calls()
        check("close parent=alive" in calls.splitlines(), f"the web view was not closed before its window:\n{calls}")
        check("freed controller" in calls and "freed environment" in calls, f"objects left referenced:\n{calls}")
        expect_misuse_free(calls)
        s.check_closed(repairs=1)
        return (f"web view {sizes[0][0]}x{sizes[0][1]} then maximised {sizes[-1][0]}x{sizes[-1][1]} on "
                f"{url.split('?')[0]}; closed, exit 0, database closed; screenshot {shot}")


def test_end_session(s):
    with FakeRuntime(s) as fake:
        fake.start()
        hwnd, url = fake.window()
        take_in_repair(url)
        rc, out = s.probe("end-session", hwnd)
        check(rc == 0 and "query=1" in out and "ended" in out, f"the session end was not taken: {out}")
        code = wait_exit(fake.proc, 60, "the end of the session")
        check(code == 0, f"the program exited {code}")
        calls = fake.calls()
        check("close parent=alive" in calls.splitlines(), f"the web view was not closed first:\n{calls}")
        expect_misuse_free(calls)
        fields = s.check_closed(repairs=1)
        return f"asked and told: exit 0, web view closed, database closed, outbox {fields['outbox']}"


def failure_box(s, fake, cause):
    """The failure message the program shows, checked line by line."""
    # Start, page, crash, remake and refusal in a row: on a loaded machine
    # under Wine it once took longer than two minutes.
    hwnd, texts = s.wait_window(BOX_CLASS, TITLE, 300, fake.proc)
    folder = PROFILE.format(user=s.user)
    check(texts[:1] == [FAILED_TITLE], f"the box says {texts}")
    check(f"Cause : {cause}" in texts, f"the cause {cause!r} is not in {texts}")
    check(folder in texts, f"the profile folder {folder} is not in {texts}")
    check(any(t.startswith("Détail : ") and len(t) > 10 for t in texts), f"no detail in {texts}")
    check(not any("Installez-le" in t for t in texts), f"the install text for a runtime that is there: {texts}")
    return hwnd, texts


def dismiss(s, fake, hwnd):
    rc, out = s.probe("click", hwnd, IDOK)
    check(rc == 0, f"OK could not be pressed: {out}")
    code = wait_exit(fake.proc, 60, "OK was pressed")
    check(code == 0, f"the program exited {code} after its message")


def test_fake_runtime_fails(s):
    with FakeRuntime(s, "controller-fails") as fake:
        fake.start()
        hwnd, texts = failure_box(s, fake, "le composant a démarré mais n'a pas pu créer l'affichage.")
        check("controller parent=window" in fake.calls(), f"the runtime was not asked:\n{fake.calls()}")
        check(any("0x8007139F" in t for t in texts), f"the runtime's code is not in {texts}")
        shot = s.screenshot("webview2-failed-message.png")
        dismiss(s, fake, hwnd)
        s.check_closed()
        return f"cause, folder and 0x8007139F told; OK, exit 0, database closed; screenshot {shot}"


def test_profile_folder(s):
    def block():
        os.makedirs(os.path.dirname(s.web_profile()), exist_ok=True)
        with open(s.web_profile(), "w") as f:
            f.write("not a folder")
    with FakeRuntime(s) as fake:
        fake.start(before=block)
        hwnd, _ = failure_box(s, fake, "le dossier du profil du composant ne peut pas être créé ou n'accepte aucun "
                                       "fichier (droits d'accès, disque plein, ou un fichier du même nom).")
        check("create " not in fake.calls(), f"the runtime was asked anyway:\n{fake.calls()}")
        dismiss(s, fake, hwnd)
        with open(s.web_profile()) as f:
            check(f.read() == "not a folder", "the file in the way was touched")
        s.check_closed()
        return "said before the runtime was asked; the file in the way untouched; exit 0, database closed"


def test_browser_crash(s):
    with FakeRuntime(s, "crash") as fake:
        fake.start()
        hwnd, url = fake.window()
        calls = fake.wait_calls(rf"^process failed kind=0$(?s:.*)^navigate {re.escape(url)}$", 120,
                                "no new web view on the same address after the crash")
        check(fake.proc.poll() is None, "the program ended")
        s.wait_window(MAIN_CLASS, TITLE, 60, fake.proc)
        check(calls.count("create check=1") == 2, f"not one new environment:\n{calls}")
        fake.close_window(hwnd)
        expect_misuse_free(fake.calls())
        s.check_closed()
        return f"made again on {url.split('?')[0]}; closed, exit 0, database closed"


def test_browser_crash_fails(s):
    with FakeRuntime(s, "crash,then-fails") as fake:
        fake.start()
        hwnd, _ = failure_box(s, fake, "le composant a refusé de démarrer.")
        check("process failed kind=0" in fake.calls(), f"no crash:\n{fake.calls()}")
        dismiss(s, fake, hwnd)
        expect_misuse_free(fake.calls())
        s.check_closed()
        return "the message after the failed remake; OK, exit 0, database closed"


def unreadable_database_with_backup(s):
    """A database this PC cannot read (with a -wal that has content) and a
    backup of two repairs written by the program itself: what the two
    answers of the start-up question are tried on. Returns a function that
    plants them (after the folders are reset) and the planted bytes."""
    h = Headless(s)
    try:
        take_in_repair(h.url)
        take_in_repair(h.url)
        base, token = h.url.split("/?", 1)[0], h.url.split("t=", 1)[1]
        status, _, reply = http("POST", base + "/api/backup/now", "", token)
        check(status == 200, f"backup/now answered {status}: {reply[:300]!r}")
        h.console_event("close")
    finally:
        stop(h.proc)
    # The start-up backup came first and is kept; "backup now" wrote its
    # own archive beside it, the one holding both repairs.
    written = ntpath.basename(json.loads(reply)["path"])
    archives = [os.path.basename(a) for a in glob.glob(os.path.join(s.backup_dir(), "norvane-*.nrvbak"))]
    check(written in archives, f"{written} expected among {archives}")
    with open(os.path.join(s.backup_dir(), written), "rb") as f:
        archive = (written, f.read())
    planted = {"norvane.db": bytes((i * 131 + 7) % 256 for i in range(8192)), "norvane.db-wal": b"journal " * 512}

    def plant():
        os.makedirs(s.backup_dir(), exist_ok=True)
        with open(os.path.join(s.backup_dir(), archive[0]), "wb") as f:
            f.write(archive[1])
        os.makedirs(s.data_dir(), exist_ok=True)
        for name, data in planted.items():
            with open(os.path.join(s.data_dir(), name), "wb") as f:
                f.write(data)
    return plant, planted, archive


def test_unreadable_database(s):
    plant, planted, (name, data) = unreadable_database_with_backup(s)
    day = f"{name[16:18]}/{name[13:15]}/{name[8:12]}"
    question = f"Restaurer la sauvegarde la plus récente, du {day} (2 réparations) ?"

    def planted_untouched():
        for file, content in planted.items():
            with open(os.path.join(s.data_dir(), file), "rb") as f:
                check(f.read() == content, f"{file} was changed")
        check(not glob.glob(os.path.join(s.data_dir(), "norvane-illisible-*")), "something was moved aside")

    # No: the program ends and nothing is touched.
    with FakeRuntime(s) as fake:
        fake.start(before=plant)
        hwnd, texts = s.wait_window(BOX_CLASS, TITLE, 120, fake.proc)
        check(question in texts, f"the box says {texts}")
        check("Rien n'a été modifié ni supprimé." in texts, f"the box says {texts}")
        rc, out = s.probe("click", hwnd, IDNO)
        check(rc == 0, f"No could not be pressed: {out}")
        code = wait_exit(fake.proc, 60, "No was pressed")
        check(code == 0, f"the program exited {code}")
        planted_untouched()
        check("create " not in fake.calls(), f"a web view was made after No:\n{fake.calls()}")

    # Yes: the files are moved aside whole, the backup restored, the program starts.
    with FakeRuntime(s) as fake:
        fake.start(before=plant)
        hwnd, texts = s.wait_window(BOX_CLASS, TITLE, 120, fake.proc)
        shot = s.screenshot("restore-offer-message.png")
        rc, out = s.probe("click", hwnd, IDYES)
        check(rc == 0, f"Yes could not be pressed: {out}")
        main, _ = fake.window()
        fake.close_window(main)
        s.check_closed(repairs=2)
        aside = glob.glob(os.path.join(s.data_dir(), "norvane-illisible-*"))
        check(len(aside) == 1, f"one folder of set-aside files expected, found {aside}")
        for file, content in planted.items():
            with open(os.path.join(aside[0], file), "rb") as f:
                check(f.read() == content, f"{file} was changed on its way aside")
    return f"No: nothing touched; Yes: set aside in {os.path.basename(aside[0])}, 2 repairs restored; screenshot {shot}"


def test_restore_command(s):
    _, _, (name, data) = unreadable_database_with_backup(s)
    s.reset_folders()
    # A folder name outside the ANSI code page: the argument must reach the
    # program whole.
    folder = os.path.join(s.drive_c, "Sauvegarde été نسخة")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    windows_path = f"C:\\Sauvegarde été نسخة\\{name}"
    out = s.run([s.exe, "--restore", windows_path])
    stdout = out.stdout.decode("utf-8", "replace").replace("\r", "")
    check(out.returncode == 0, f"--restore exited {out.returncode}: {stdout!r} {out.stderr[-300:]!r}")
    check(stdout == f"restored 2 repairs from {windows_path}\n", f"--restore printed {stdout!r}")
    s.check_closed(repairs=2)
    return f"printed {stdout.strip()!r}; the database holds both repairs"


def browser_recorder(s, name):
    """The system's browser, as Wine finds it: a script of ours that writes
    each address it is given to the file it returns."""
    recorder = os.path.join(s.tmp, f"{name}.sh")
    opened = os.path.join(s.tmp, f"{name}.txt")
    with open(recorder, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{opened}"\n')
    os.chmod(recorder, 0o755)
    for value in ("Browsers", "Mailers"):
        out = s.run(["reg", "add", "HKCU\\Software\\Wine\\WineBrowser", "/v", value, "/t", "REG_SZ", "/d", recorder,
                     "/f"])
        check(out.returncode == 0, f"reg add WineBrowser: {out.stderr[-300:]!r}")
    return opened


def test_new_windows(s):
    opened = browser_recorder(s, "new-windows")
    with FakeRuntime(s, "new-windows") as fake:
        fake.start()
        hwnd, url = fake.window()
        calls = fake.wait_calls(r"^new windows asked$", 120, "the page's requests were not made")
        asked = re.findall(r"^newwindow (\S+) handled=(\d)$", calls, re.M)
        check(len(asked) == 4 and all(h == "1" for _, h in asked), f"a window would open: {asked}")
        link = "https://example.org/wa?text=Bonjour"
        eventually(lambda: os.path.exists(opened) and link in open(opened).read(), 120,
                   f"{link} did not reach the system's browser")
        fake.close_window(hwnd)
        with open(opened) as f:
            got = f.read().split()
        check(got == [link], f"the system was asked to open {got}")
        check(len(visible_boxes(s)) == 0, "a box is on screen")
        s.check_closed()
        return f"4 requests handled, none opened; only {link} went to the browser"


def run_window_tests(s, record):
    """The host and window tests need a display, so they run here rather
    than under ctest; each of their tests counts as one result."""
    program = os.path.join(s.build, "tests", "norvane-window-tests.exe")
    try:
        out = s.run([program], timeout=600)
        text = (out.stdout + out.stderr).decode(errors="replace").replace("\r", "")
    except subprocess.TimeoutExpired:
        record("window-host", lambda: (_ for _ in ()).throw(Failure("timed out after 600 s")))
        return
    results = re.findall(r"^\[\s+(OK|FAILED)\s+\] (\S+) \(\d+ ms\)$", text, re.M)

    def one(status, name):
        if status != "OK":
            start = text.find(f"[ RUN      ] {name}")
            raise Failure(text[start:start + 3000])
        return "passed"

    for status, name in results:
        record(f"window-host {name}", one, status, name)
    if not results or out.returncode != 0 and all(st == "OK" for st, _ in results):
        record("window-host", lambda: (_ for _ in ()).throw(Failure(f"exit {out.returncode}: {text[-1500:]}")))


# --------------------------------------------------------------- resources

class PE:
    """Just enough of the PE format to reach the resource tree."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        check(d[:2] == b"MZ", "not an MZ executable")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        check(d[pe:pe + 4] == b"PE\0\0", "no PE signature")
        self.machine, nsec = struct.unpack_from("<HH", d, pe + 4)
        opt_size = struct.unpack_from("<H", d, pe + 20)[0]
        opt = pe + 24
        self.magic = struct.unpack_from("<H", d, opt)[0]
        self.subsystem = struct.unpack_from("<H", d, opt + 68)[0]
        dirs = opt + (112 if self.magic == 0x20B else 96)
        self.rsrc_rva, _ = struct.unpack_from("<II", d, dirs + 2 * 8)
        self.sections = []
        for i in range(nsec):
            s = opt + opt_size + 40 * i
            vsize, va, rawsize, rawptr = struct.unpack_from("<IIII", d, s + 8)
            self.sections.append((va, max(vsize, rawsize), rawptr))

    def at(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise Failure(f"RVA {rva:#x} is in no section")

    def resources(self):
        """{(type, name, language): bytes}; names are ids or strings."""
        base = self.at(self.rsrc_rva)
        d = self.data
        out = {}

        def name_of(entry_name):
            if entry_name & 0x80000000:
                off = base + (entry_name & 0x7FFFFFFF)
                n = struct.unpack_from("<H", d, off)[0]
                return d[off + 2:off + 2 + 2 * n].decode("utf-16-le")
            return entry_name

        def walk(off, path):
            _, _, _, _, named, ids = struct.unpack_from("<IIHHHH", d, base + off)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", d, base + off + 16 + 8 * i)
                key = path + (name_of(name),)
                if target & 0x80000000:
                    walk(target & 0x7FFFFFFF, key)
                else:
                    rva, size = struct.unpack_from("<II", d, base + target)
                    out[key] = d[self.at(rva):self.at(rva) + size]

        walk(0, ())
        return out


RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def version_info(blob):
    """(fixed file info fields, {block: {name: text}}, translations) of VS_VERSIONINFO."""
    def node(off):
        length, vlen, vtype = struct.unpack_from("<HHH", blob, off)
        end_key = blob.index(b"\0\0", off + 6)
        while (end_key - off - 6) % 2:
            end_key = blob.index(b"\0\0", end_key + 1)
        key = blob[off + 6:end_key].decode("utf-16-le")
        value_off = (end_key + 2 + 3) & ~3
        return length, vlen, vtype, key, value_off

    def children(off, end):
        while off < end:
            length = struct.unpack_from("<H", blob, off)[0]
            if length == 0:
                break
            yield off
            off = (off + length + 3) & ~3

    length, vlen, _, key, voff = node(0)
    check(key == "VS_VERSION_INFO", f"version resource key {key!r}")
    fixed = struct.unpack_from("<13I", blob, voff)
    check(fixed[0] == 0xFEEF04BD, "no VS_FIXEDFILEINFO signature")
    strings, translations = {}, []
    for c in children((voff + vlen + 3) & ~3, length):
        clen, _, _, ckey, coff = node(c)
        if ckey == "StringFileInfo":
            for t in children(coff, c + clen):
                tlen, _, _, tkey, toff = node(t)
                table = strings.setdefault(tkey, {})
                for s in children(toff, t + tlen):
                    slen, svlen, _, skey, soff = node(s)
                    table[skey] = blob[soff:soff + 2 * svlen].decode("utf-16-le").rstrip("\0")
        elif ckey == "VarFileInfo":
            for v in children(coff, c + clen):
                _, vvlen, _, vkey, vvoff = node(v)
                if vkey == "Translation":
                    translations += [struct.unpack_from("<HH", blob, vvoff + 4 * i) for i in range(vvlen // 4)]
    return fixed, strings, translations


def check_icon(res, group_id):
    """The one icon group, `group_id`: six 32-bit square images, the
    committed PNGs of src/shell/resources byte for byte."""
    groups = {k: v for k, v in res.items() if k[0] == RT_GROUP_ICON}
    check([k[1] for k in groups] == [group_id], f"icon groups {[k[1] for k in groups]}, want [{group_id}]")
    group = next(iter(groups.values()))
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    check(kind == 1 and count == 6, f"icon group of kind {kind} with {count} images")
    icons = {k[1]: v for k, v in res.items() if k[0] == RT_ICON}
    sizes = []
    for i in range(count):
        w, h, _, _, planes, bits, size, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        w, h = w or 256, h or 256
        check(w == h and bits == 32, f"icon {i}: {w}x{h}, {bits} bits")
        image = icons.get(ident)
        check(image is not None and len(image) == size, f"icon {i}: image {ident} missing or of another size")
        pw, ph = struct.unpack_from(">II", image, 16)
        check(image[:8] == b"\x89PNG\r\n\x1a\n" and (pw, ph) == (w, h), f"icon {i}: not a {w} px PNG")
        with open(os.path.join(ROOT, "src", "shell", "resources", f"norvane-{w}.png"), "rb") as f:
            check(f.read() == image, f"icon {w} px differs from src/shell/resources/norvane-{w}.png")
        sizes.append(w)
    check(sorted(sizes, reverse=True) == [256, 128, 64, 48, 32, 16], f"icon sizes {sizes}")


def test_resources(wine):
    pe = PE(wine.exe)
    check(pe.machine == 0x8664 and pe.magic == 0x20B, "not an x86-64 PE32+ executable")
    check(pe.subsystem == 2, f"subsystem {pe.subsystem}, want 2 (Windows GUI)")
    res = pe.resources()
    check_icon(res, 1)

    # Version information.
    versions = [v for k, v in res.items() if k[0] == RT_VERSION]
    check(len(versions) == 1, f"{len(versions)} version resources")
    fixed, strings, translations = version_info(versions[0])
    check(fixed[2:6] == (0x00010000, 0, 0x00010000, 0), f"fixed versions {[hex(x) for x in fixed[2:6]]}")
    want = {
        "CompanyName": "Norvane Software", "FileDescription": "Norvane Software", "FileVersion": "1.0.0.0",
        "InternalName": "NorvaneSoftware", "LegalCopyright": "Norvane Software",
        "OriginalFilename": "Norvane Software.exe", "ProductName": "Norvane Software", "ProductVersion": "1.0.0",
    }
    check(list(strings) == ["040C04B0"], f"string tables {list(strings)}, want 040C04B0")
    check(strings["040C04B0"] == want, f"version texts {strings['040C04B0']}")
    check(translations == [(0x040C, 0x04B0)], f"translations {translations}")

    # The manifest.
    manifests = {k[1:]: v for k, v in res.items() if k[0] == RT_MANIFEST}
    check([k[0] for k in manifests] == [1], f"manifests {list(manifests)}")
    root = ET.fromstring(next(iter(manifests.values())))
    ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3",
          "c": "urn:schemas-microsoft-com:compatibility.v1",
          "ws05": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
          "ws16": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
          "ws19": "http://schemas.microsoft.com/SMI/2019/WindowsSettings"}
    ident = root.find("v1:assemblyIdentity", ns)
    check(ident is not None and ident.get("type") == "win32" and ident.get("version") == "1.0.0.0"
          and ident.get("processorArchitecture") == "amd64" and ident.get("name"), "assembly identity")
    level = root.find(".//v3:requestedExecutionLevel", ns)
    check(level is not None and level.get("level") == "asInvoker" and level.get("uiAccess") == "false",
          "requested execution level")
    oses = {e.get("Id") for e in root.findall(".//c:supportedOS", ns)}
    check(oses == {"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
          f"supported systems {oses}")
    settings = {"dpiAware": (root.find(".//ws05:dpiAware", ns), "true/pm"),
                "dpiAwareness": (root.find(".//ws16:dpiAwareness", ns), "PerMonitorV2"),
                "activeCodePage": (root.find(".//ws19:activeCodePage", ns), "UTF-8")}
    for name, (element, value) in settings.items():
        check(element is not None and element.text == value, f"{name} is not {value}")
    dep = root.find("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", ns)
    check(dep is not None and dep.get("name") == "Microsoft.Windows.Common-Controls"
          and dep.get("version") == "6.0.0.0" and dep.get("publicKeyToken") == "6595b64144ccf1df"
          and dep.get("processorArchitecture") in ("amd64", "*") and dep.get("language") == "*",
          "Common Controls 6.0.0.0 dependency")
    return "icon group 1 (256/128/64/48/32/16), version 1.0.0.0 in 040C04B0, manifest"


# Windows 10's KnownDLLs, which the system always takes from its own folder,
# plus ntdll and kernelbase (always loaded); API sets are allowed apart. Any
# other DLL imported would be looked for beside the executable first.
SYSTEM_DLLS = {f"{name}.dll" for name in (
    "advapi32", "clbcatq", "combase", "comdlg32", "coml2", "difxapi", "gdi32", "gdiplus", "imagehlp", "imm32",
    "kernel32", "msctf", "msvcrt", "normaliz", "nsi", "ole32", "oleaut32", "psapi", "rpcrt4", "sechost",
    "setupapi", "shcore", "shell32", "shlwapi", "user32", "wldap32", "ws2_32", "ntdll", "kernelbase")}


def test_imports(wine):
    details = []
    for exe in (wine.exe, os.path.join(wine.build, "norvane-dbtool.exe")):
        out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe], capture_output=True, text=True, check=True)
        dlls = re.findall(r"^\s*DLL Name: (\S+)", out.stdout, re.M)
        check(dlls, f"no imports found in {os.path.basename(exe)}")
        foreign = [d for d in dlls if d.lower() not in SYSTEM_DLLS and not d.lower().startswith("api-ms-win-")]
        check(not foreign, f"{os.path.basename(exe)} imports DLLs that are not KnownDLLs: {foreign}")
        details.append(f"{os.path.basename(exe)}: {', '.join(dlls)}")
    return "; ".join(details)


# --------------------------------------------------------------- the setup

SETUP_NAME = "Norvane Software Setup.exe"
UNINSTALL_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NorvaneSoftware"
LINK = "Norvane Software.lnk"


def built_version(build):
    """project()'s version, as the build generated it for the resources."""
    with open(os.path.join(build, "generated", "norvane_version.h")) as f:
        return re.search(r'^#define NORVANE_VERSION "([^"]+)"$', f.read(), re.M).group(1)


def test_setup_resources(wine):
    path = os.path.join(wine.build, SETUP_NAME)
    check(os.path.isfile(path), f"no {path}")
    pe = PE(path)
    check(pe.machine == 0x8664 and pe.subsystem == 2, f"machine {pe.machine:#x}, subsystem {pe.subsystem}")
    res = pe.resources()
    groups = [k[1] for k in res if k[0] == RT_GROUP_ICON]
    check(len(groups) == 1, f"icon groups {groups}")
    check_icon(res, groups[0])
    version = built_version(wine.build)
    quad = version + ".0"
    versions = [v for k, v in res.items() if k[0] == RT_VERSION]
    check(len(versions) == 1, f"{len(versions)} version resources")
    fixed, strings, translations = version_info(versions[0])
    numbers = [int(x) for x in version.split(".")] + [0]
    want_fixed = (numbers[0] << 16 | numbers[1], numbers[2] << 16 | numbers[3]) * 2
    check(fixed[2:6] == want_fixed, f"fixed versions {[hex(x) for x in fixed[2:6]]}")
    want = {
        "CompanyName": "Norvane Software", "FileDescription": "Installation de Norvane Software", "FileVersion": quad,
        "InternalName": "NorvaneSoftwareSetup", "LegalCopyright": "Norvane Software",
        "OriginalFilename": SETUP_NAME, "ProductName": "Norvane Software", "ProductVersion": version,
    }
    # NSIS files French texts under French's ANSI code page, 1252.
    check(list(strings) == ["040c04e4"], f"string tables {list(strings)}")
    check(strings["040c04e4"] == want, f"version texts {strings['040c04e4']}")
    check(translations == [(0x040C, 1252)], f"translations {translations}")
    manifests = [v for k, v in res.items() if k[0] == RT_MANIFEST]
    check(len(manifests) == 1, f"{len(manifests)} manifests")
    level = ET.fromstring(manifests[0]).find(".//{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel")
    check(level is not None and level.get("level") == "asInvoker", "the setup would ask for administrator rights")
    return f"icon group {groups[0]} (the program's images), version {quad} in 040c04e4, asInvoker"


def shell_link(path):
    """(target path, {name, workdir, args, icon: text}) of a .lnk file."""
    with open(path, "rb") as f:
        d = f.read()
    check(len(d) > 0x4C and struct.unpack_from("<I", d, 0)[0] == 0x4C, f"{path} is not a shell link")
    flags = struct.unpack_from("<I", d, 0x14)[0]
    off = 0x4C
    if flags & 0x1:  # an item id list
        off += 2 + struct.unpack_from("<H", d, off)[0]
    target = None
    if flags & 0x2:  # link info: the local path
        size, header, info_flags, _, base = struct.unpack_from("<IIIII", d, off)
        if info_flags & 1 and header >= 0x24:
            at = off + struct.unpack_from("<I", d, off + 0x1C)[0]
            end = at
            while d[end:end + 2] != b"\0\0":
                end += 2
            target = d[at:end].decode("utf-16-le")
        elif info_flags & 1:
            target = d[off + base:d.index(b"\0", off + base)].decode("cp1252")
        off += size
    texts = {}
    # Counted strings; Wine counts a terminating NUL too.
    for bit, name in ((0x4, "name"), (0x8, "relative"), (0x10, "workdir"), (0x20, "args"), (0x40, "icon")):
        if flags & bit:
            n = struct.unpack_from("<H", d, off)[0]
            if flags & 0x80:
                texts[name] = d[off + 2:off + 2 + 2 * n].decode("utf-16-le").rstrip("\0")
                off += 2 + 2 * n
            else:
                texts[name] = d[off + 2:off + 2 + n].decode("cp1252").rstrip("\0")
                off += 2 + n
    return target, texts


def reg_values(s, key):
    """{name: value} of a registry key, as `reg export` writes it; None when absent."""
    out_file = os.path.join(s.drive_c, "norvane-key.reg")
    if os.path.exists(out_file):
        os.unlink(out_file)
    out = s.run(["reg", "export", key, "C:\\norvane-key.reg", "/y"])
    if out.returncode != 0 or not os.path.exists(out_file):
        return None
    with open(out_file, "rb") as f:
        text = f.read().decode("utf-16")
    os.unlink(out_file)
    values = {}
    for m in re.finditer(r'^"((?:[^"\\]|\\.)*)"=(?:"((?:[^"\\]|\\.)*)"|dword:([0-9a-f]{8}))\r?$', text, re.M):
        unescape = lambda t: re.sub(r"\\(.)", r"\1", t)
        values[unescape(m.group(1))] = unescape(m.group(2)) if m.group(3) is None else int(m.group(3), 16)
    return values


class Setup:
    """Where the setup puts the program for the prefix's user, in both the
    prefix's Linux paths and Windows' own."""

    def __init__(self, s):
        self.s = s
        self.setup = os.path.join(s.build, SETUP_NAME)
        self.win_dir = f"C:\\users\\{s.user}\\AppData\\Local\\Programs\\Norvane Software"
        self.dir = os.path.join(s.home(), "AppData", "Local", "Programs", "Norvane Software")
        self.exe = os.path.join(self.dir, EXE_NAME)
        self.win_exe = f"{self.win_dir}\\{EXE_NAME}"
        self.uninstaller = os.path.join(self.dir, "uninstall.exe")
        menu = os.path.join(s.home(), "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs")
        self.links = {"Start menu": os.path.join(menu, LINK), "desktop": os.path.join(s.home(), "Desktop", LINK),
                      "Startup": os.path.join(menu, "StartUp", LINK)}

    def install(self):
        """The setup's exit code, run silently."""
        return self.s.run([self.setup, "/S"], timeout=300).returncode

    def uninstall(self):
        """The uninstaller's exit code, run silently in place: with `_?=` it
        neither copies itself to the temporary folder nor returns early."""
        rc, out = self.s.probe("run", f'"{self.win_dir}\\uninstall.exe" /S _?={self.win_dir}', timeout=300)
        m = re.match(r"exit (\d+)$", out.strip())
        check(rc == 0 and m, f"the uninstaller did not run: {out}")
        return int(m.group(1))

    def entry(self):
        return reg_values(self.s, UNINSTALL_KEY)

    def nothing_installed(self, what):
        check(not os.path.exists(self.exe), f"{self.exe} is there {what}")
        left = [name for name, path in self.links.items() if os.path.lexists(path)]
        check(not left, f"shortcuts {left} are there {what}")
        check(self.entry() is None, f"the uninstall entry is registered {what}")

    def check_links(self, names):
        for name in names:
            path = self.links[name]
            check(os.path.isfile(path), f"no {name} shortcut at {path}")
            target, texts = shell_link(path)
            check(target is not None and target.lower() == self.win_exe.lower(), f"the {name} shortcut opens {target!r}")
            check(texts.get("icon", "").lower() == self.win_exe.lower(), f"the {name} shortcut's icon is {texts}")
            check(texts.get("workdir", "").lower() == self.win_dir.lower(), f"the {name} shortcut starts in {texts}")
        for name in set(self.links) - set(names):
            check(not os.path.lexists(self.links[name]), f"a {name} shortcut is there")


def folder_contents(*folders):
    """{path: bytes} of every file under the folders."""
    out = {}
    for folder in folders:
        for dirpath, _, files in os.walk(folder):
            for name in files:
                with open(os.path.join(dirpath, name), "rb") as f:
                    out[os.path.join(dirpath, name)] = f.read()
    return out


def program_box(s, exe):
    """The program started as the shop starts it, without a runtime: it
    holds its single-instance mutex while its message box is up."""
    proc = subprocess.Popen(["wine", exe], env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    box, _ = s.wait_window(BOX_CLASS, TITLE, 120, proc)
    return proc, box


def close_box(s, proc, box):
    rc, out = s.probe("click", box, IDOK)
    check(rc == 0, f"OK could not be pressed: {out}")
    code = wait_exit(proc, 60, "OK was pressed")
    check(code == 0, f"the program exited {code} after its message")


def test_setup_refused(s, st):
    st.nothing_installed("before the setup ran")
    proc, box = program_box(s, s.exe)
    try:
        rc = st.install()
        check(rc == 2, f"the setup exited {rc} while the program ran")
        st.nothing_installed("after the setup was refused")
        close_box(s, proc, box)
    finally:
        stop(proc)
    return "exit 2 while the program ran; nothing installed"


def test_setup_install(s, st):
    rc = st.install()
    check(rc == 0, f"the silent setup exited {rc}")
    with open(s.exe, "rb") as built, open(st.exe, "rb") as installed:
        check(built.read() == installed.read(), f"{st.exe} is not the built program")
    check(sorted(os.listdir(st.dir)) == [EXE_NAME, "uninstall.exe"], f"in {st.dir}: {os.listdir(st.dir)}")
    check_icon(PE(st.uninstaller).resources(), 103)
    st.check_links(["Start menu", "desktop", "Startup"])
    version = built_version(s.build)
    entry = st.entry()
    check(entry is not None, f"no {UNINSTALL_KEY}")
    want = {"DisplayName": "Norvane Software", "DisplayVersion": version, "Publisher": "Norvane Software",
            "DisplayIcon": f"{st.win_exe},0", "InstallLocation": st.win_dir,
            "UninstallString": f'"{st.win_dir}\\uninstall.exe"',
            "QuietUninstallString": f'"{st.win_dir}\\uninstall.exe" /S', "NoModify": 1, "NoRepair": 1}
    for name, value in want.items():
        check(entry.get(name) == value, f"{name} is {entry.get(name)!r}, want {value!r}")
    size = os.path.getsize(st.exe) + os.path.getsize(st.uninstaller)
    check(abs(entry.get("EstimatedSize", 0) - size // 1024) <= 8, f"EstimatedSize {entry.get('EstimatedSize')} KiB")
    return f"{st.win_dir}: program and uninstaller; 3 shortcuts with the icon; uninstall entry {version}"


def test_setup_installed_runs(s, st):
    h = Headless(s, st.exe)
    try:
        base = h.url.split("/?", 1)[0]
        status, _, body = http("GET", base + "/api/status")
        check(status == 200 and json.loads(body).get("appVersion") == built_version(s.build),
              f"/api/status answered {status}: {body[:200]!r}")
        eventually(lambda: glob.glob(os.path.join(s.backup_dir(), "norvane-*.nrvbak")), 60,
                   f"the start-up backup in {s.backup_dir()}")
        h.console_event("close")
        s.check_closed()
        return f"the installed copy served /api/status on {base}"
    finally:
        stop(h.proc)


def test_setup_over(s, st):
    data = folder_contents(s.data_dir(), s.backup_dir())
    check(any(p.endswith(".nrvbak") for p in data) and any(p.endswith("norvane.db") for p in data),
          f"no database and backup to keep: {sorted(data)}")
    with open(st.exe, "wb") as f:
        f.write(b"an older program")
    stray = os.path.join(st.dir, "notes.txt")
    with open(stray, "w") as f:
        f.write("the shop's own file")
    check(st.install() == 0, "the setup over the install failed")
    with open(s.exe, "rb") as built, open(st.exe, "rb") as installed:
        check(built.read() == installed.read(), "the program was not replaced")
    with open(stray) as f:
        check(f.read() == "the shop's own file", "a file of the shop in the program's folder was changed")
    os.unlink(stray)
    st.check_links(["Start menu", "desktop", "Startup"])
    check(folder_contents(s.data_dir(), s.backup_dir()) == data, "the data or the backups changed")

    # Not starting with Windows stays chosen.
    with open(st.links["Startup"], "rb") as f:
        startup = f.read()
    os.unlink(st.links["Startup"])
    check(st.install() == 0, "the second setup over the install failed")
    st.check_links(["Start menu", "desktop"])
    with open(st.links["Startup"], "wb") as f:
        f.write(startup)
    check(folder_contents(s.data_dir(), s.backup_dir()) == data, "the data or the backups changed")
    return f"program replaced, {len(data)} data and backup files and the shop's file untouched, Startup choice kept"


def test_uninstall(s, st):
    proc, box = program_box(s, st.exe)
    try:
        rc = st.uninstall()
        check(rc == 2, f"the uninstaller exited {rc} while the program ran")
        check(os.path.isfile(st.exe) and st.entry() is not None, "the uninstaller removed the running program")
        st.check_links(["Start menu", "desktop", "Startup"])
        close_box(s, proc, box)
    finally:
        stop(proc)
    data = folder_contents(s.data_dir(), s.backup_dir())
    backups = [p for p in data if p.endswith(".nrvbak")]
    check(backups and any(p.endswith("norvane.db") for p in data), f"no database and backup to keep: {sorted(data)}")
    rc = st.uninstall()
    check(rc == 0, f"the silent uninstall exited {rc}")
    # Run in place, the uninstaller cannot remove its own file.
    check(os.listdir(st.dir) == ["uninstall.exe"], f"left in {st.dir}: {os.listdir(st.dir)}")
    os.unlink(st.uninstaller)
    os.rmdir(st.dir)
    st.nothing_installed("after the uninstall")
    check(folder_contents(s.data_dir(), s.backup_dir()) == data, "the uninstall changed the data or the backups")
    return (f"exit 2 while the program ran; then program, shortcuts and entry removed, {len(data)} files of "
            f"{s.data_dir()} and the backups (e.g. {os.path.basename(backups[0])}) untouched")


SETUP_TITLE = "Installation de Norvane Software"
WEBVIEW2_PAGE = "https://developer.microsoft.com/microsoft-edge/webview2/"
SETUP_WEBVIEW2_TEXT = [
    "Norvane Software a besoin du composant Microsoft Edge WebView2, qui n'est pas installé sur cet ordinateur.", "",
    "Ouvrir la page de téléchargement de Microsoft ? Installez-y le « Evergreen Runtime », puis lancez Norvane "
    "Software."]


def test_setup_by_hand(s, st):
    """The setup as the shop runs it, on a PC without the runtime: its pages,
    the runtime's absence told with Microsoft's page opened on Yes, and the
    program started from the last page."""
    st.nothing_installed("before the setup ran")
    opened = browser_recorder(s, "setup")
    proc = subprocess.Popen(["wine", st.setup], env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        main, _ = s.wait_window(BOX_CLASS, SETUP_TITLE, 120, proc, "Bienvenue")
        check(s.probe("click", main, IDOK)[0] == 0, "Suivant could not be pressed")
        # NSIS titles the pages after the first with a space at the end.
        s.wait_window(BOX_CLASS, SETUP_TITLE + " ", 60, proc, "Cochez les composants")
        check(s.probe("click", main, IDOK)[0] == 0, "Installer could not be pressed")
        box, texts = s.wait_window(BOX_CLASS, SETUP_TITLE, 120, proc, "WebView2")
        check(texts == SETUP_WEBVIEW2_TEXT, f"the box says {texts}")
        shot = s.screenshot("setup-webview2-message.png")
        check(s.probe("click", box, IDYES)[0] == 0, "Yes could not be pressed")
        eventually(lambda: os.path.exists(opened) and WEBVIEW2_PAGE in open(opened).read(), 120,
                   f"{WEBVIEW2_PAGE} did not reach the system's browser")
        s.wait_window(BOX_CLASS, SETUP_TITLE + " ", 120, proc, "Fin de l'installation")
        check(s.probe("click", main, IDOK)[0] == 0, "Fermer could not be pressed")
        check(wait_exit(proc, 60, "Fermer was pressed") == 0, "the setup failed")
    finally:
        stop(proc)
    with open(opened) as f:
        check(f.read().split() == [WEBVIEW2_PAGE], "the system was asked to open something else")
    st.check_links(["Start menu", "desktop", "Startup"])
    # "Lancer Norvane Software" is ticked: the installed program starts, and
    # without a runtime says so itself.
    box, texts = s.wait_window(BOX_CLASS, TITLE, 120)
    check(texts == MISSING_TEXT, f"the program's box says {texts}")
    check(s.probe("click", box, IDOK)[0] == 0, "OK could not be pressed")
    eventually(lambda: not visible_boxes(s), 60, "the program's box did not go")
    eventually(lambda: st.uninstall() == 0, 60, "the program started by the setup did not end")
    os.unlink(st.uninstaller)
    os.rmdir(st.dir)
    st.nothing_installed("after the uninstall")
    return f"welcome, components, the runtime's absence told and {WEBVIEW2_PAGE} opened; the program started; {shot}"


# (the system's language, the setup's title, its welcome, its question on Cancel):
# French wherever the system speaks neither French nor Arabic.
SETUP_LANGUAGES = [
    ("fr_FR.UTF-8", SETUP_TITLE, "Bienvenue dans le programme d'installation de Norvane Software",
     "Êtes-vous sûr de vouloir quitter l'installation de Norvane Software ?"),
    ("ar_DZ.UTF-8", "تنصيب Norvane Software", "مرحبا بك في مرشد إعداد Norvane Software",
     "هل أنت متأكد من إغلاق منصّب Norvane Software؟"),
    ("en_US.UTF-8", SETUP_TITLE, "Bienvenue dans le programme d'installation de Norvane Software",
     "Êtes-vous sûr de vouloir quitter l'installation de Norvane Software ?"),
]


def test_setup_languages(s, st):
    for lang, title, welcome, question in SETUP_LANGUAGES:
        env = dict(s.env, LANG=lang, LC_ALL=lang)
        proc = subprocess.Popen(["wine", st.setup], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            main, _ = s.wait_window(BOX_CLASS, title, 120, proc, welcome)
            check(s.probe("click", main, 2)[0] == 0, f"{lang}: Cancel could not be pressed")
            box, _ = s.wait_window(BOX_CLASS, title, 60, proc, question)
            check(s.probe("click", box, IDYES)[0] == 0, f"{lang}: Yes could not be pressed")
            code = wait_exit(proc, 60, "the setup was cancelled")
            check(code == 1, f"{lang}: the cancelled setup exited {code}")
        finally:
            stop(proc)
        st.nothing_installed(f"after the setup was cancelled ({lang})")
    return ", ".join(f"{lang}: {title}" for lang, title, _, _ in SETUP_LANGUAGES) + "; cancelled, nothing installed"


UNINSTALL_TITLE = "Désinstallation de Norvane Software "


def test_uninstall_by_hand(s, st):
    """The uninstaller as "Apps & features" shows it: both of its pages say
    where the data and the backups stay."""
    check(st.install() == 0, "the silent setup failed")
    data_dir = "C:\\ProgramData\\Norvane Software"
    backups = f"C:\\users\\{s.user}\\Documents\\Norvane Software\\Sauvegardes"
    kept = folder_contents(s.data_dir(), s.backup_dir())
    line = f'"{st.win_dir}\\uninstall.exe" _?={st.win_dir}'
    proc = subprocess.Popen(["wine", s.probe_exe, "run", line], env=s.env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    try:
        main, texts = s.wait_window(BOX_CLASS, UNINSTALL_TITLE, 120, proc, "ne seront pas supprimées")
        want = (f"Le programme et ses raccourcis seront supprimés. Vos données ({data_dir}) et vos sauvegardes "
                f"({backups}) ne seront pas supprimées.")
        check(want in texts, f"the confirmation says {texts}")
        shot = s.screenshot("uninstall-confirm.png")
        check(s.probe("click", main, IDOK)[0] == 0, "Désinstaller could not be pressed")
        _, texts = s.wait_window(BOX_CLASS, UNINSTALL_TITLE, 120, proc, "restées en place")
        for want in ("Vos données et vos sauvegardes sont restées en place :", data_dir, backups):
            check(want in texts, f"{want!r} is not on the last page: {texts}")
        check(s.probe("click", main, IDOK)[0] == 0, "Fermer could not be pressed")
        wait_exit(proc, 60, "Fermer was pressed")
        out = proc.stdout.read().decode(errors="replace").strip()
        check(out == "exit 0", f"the uninstaller: {out}")
    finally:
        stop(proc)
    os.unlink(st.uninstaller)
    os.rmdir(st.dir)
    st.nothing_installed("after the uninstall")
    check(folder_contents(s.data_dir(), s.backup_dir()) == kept, "the uninstall changed the data or the backups")
    return f"both pages name {data_dir} and {backups} as kept; removed; screenshot {shot}"


def run_setup_tests(s, record):
    """One install's life, in order; once a step fails the later ones
    have nothing to work on and say so."""
    st = Setup(s)
    broken = []
    for name, fn in (("setup-refused", test_setup_refused), ("setup-install", test_setup_install),
                     ("setup-installed-runs", test_setup_installed_runs), ("setup-over", test_setup_over),
                     ("uninstall", test_uninstall)):
        if broken and name != "setup-refused":
            record(name, lambda: (_ for _ in ()).throw(Failure(f"not run: {broken[0]} failed")))
            continue
        if not record(name, fn, s, st) and name != "setup-refused":
            broken.append(name)
    record("setup-by-hand", test_setup_by_hand, s, st)
    record("setup-languages", test_setup_languages, s, st)
    record("uninstall-by-hand", test_uninstall_by_hand, s, st)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-windows"))
    template = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(build, "wine"))
    exe = type("Executable", (), {"exe": os.path.join(build, EXE_NAME), "build": build})()
    results = []

    def record(name, fn, *args):
        try:
            detail = fn(*args)
            results.append(True)
            print(f"smoke: PASS {name}: {detail}", flush=True)
            return True
        except Exception as e:  # a broken step is a failure of its test, never the end of the run
            results.append(False)
            print(f"smoke: FAIL {name}: {type(e).__name__ if not isinstance(e, Failure) else ''}{e}", flush=True)
            return False

    record("imports", test_imports, exe)
    record("resources", test_resources, exe)
    record("setup-resources", test_setup_resources, exe)
    try:
        with Session(build, template) as s:
            record("headless", test_headless, s)
            for event in ("logoff", "shutdown"):
                record(f"console-{event}", test_console_event, s, event)
            run = None
            try:
                run = BoxRun(s)
                record("second-start", test_second_start, run)
                record("webview2-box", test_webview2_box, run)
            except Exception as e:
                results.append(False)
                print(f"smoke: FAIL second-start: {e}", flush=True)
            finally:
                if run:
                    stop(run.proc)
            record("fake-runtime", test_fake_runtime, s)
            record("end-session", test_end_session, s)
            record("fake-runtime-fails", test_fake_runtime_fails, s)
            record("profile-folder", test_profile_folder, s)
            record("browser-crash", test_browser_crash, s)
            record("browser-crash-fails", test_browser_crash_fails, s)
            record("new-windows", test_new_windows, s)
            record("unreadable-database", test_unreadable_database, s)
            record("restore-command", test_restore_command, s)
            run_setup_tests(s, record)
            run_window_tests(s, record)
    except Exception as e:
        results.append(False)
        print(f"smoke: FAIL session: {type(e).__name__} {e}", flush=True)
    passed = sum(results)
    print(f"smoke: {passed} passed, {len(results) - passed} failed")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
