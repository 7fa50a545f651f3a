"""What every smoke test shares: the Wine session, waiting on what can be observed, the program's HTTP API."""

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

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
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
