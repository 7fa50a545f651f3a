#!/usr/bin/env python3
"""Smoke tests of the Windows build, run under Wine from scripts/test-windows.

  smoke.py BUILD_DIR

  headless      NORVANE_HEADLESS=1: the address is printed on a pipe, "/" is
                the interface's index.html, /api/status answers version 1.0.0,
                the database and the start-up backup are where Windows puts
                them. A GUI program gets no Ctrl+C under Wine, so the test ends
                it with SIGTERM.
  second-start  under Xvfb, a first copy shows the WebView2 message (and holds
                the single-instance mutex); a second start exits 0 at once.
  webview2-box  the same message box: screenshot, dismissed with Return, the
                program exits 0 and leaves its database closed and whole.
  fake-runtime  with the fake WebView2 runtime registered for the user: the
                window opens maximised on the served interface, Alt+F4
                closes it, the program exits 0 with its database closed.
  fake-runtime-fails  the fake runtime refusing the controller: the WebView2
                message, exit 0, the database closed.
  window-host   the WebView2 host and the program's window against the fake
                runtime (tests/norvane-window-tests.exe, one result per test).
  resources     the version texts, the manifest and the six icon images, read
                back from the executable by a PE parser of our own.
  imports       the program needs only the system's own DLLs.

Wine ignores the Linux values of ProgramData, LOCALAPPDATA and USERPROFILE
(it sets them from its prefix), so the program's folders are the prefix's:
they are emptied before each start. Ends with "smoke: N passed, M failed".
"""

import glob
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time
import xml.etree.ElementTree as ET
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SHOTS = os.path.join(ROOT, "tests", "windows", "screenshots")
EXE_NAME = "Norvane Software.exe"
URL_RE = re.compile(r"^http://127\.0\.0\.1:(\d+)/\?t=([0-9a-f]{32,})$")


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


class Wine:
    def __init__(self, build):
        self.build = build
        self.exe = os.path.join(build, EXE_NAME)
        self.prefix = os.environ.get("WINEPREFIX") or os.path.join(build, "wine")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG=os.environ.get("WINEDEBUG", "-all"))
        self.env.pop("NORVANE_HEADLESS", None)
        self.drive_c = os.path.join(self.prefix, "drive_c")

    def user_home(self):
        homes = [h for h in glob.glob(os.path.join(self.drive_c, "users", "*"))
                 if os.path.basename(h) != "Public" and os.path.isdir(h)]
        check(len(homes) == 1, f"one user profile in the prefix, found {homes}")
        return homes[0]

    def data_dir(self):
        return os.path.join(self.drive_c, "ProgramData", "Norvane Software")

    def backup_dir(self):
        return os.path.join(self.user_home(), "Documents", "Norvane Software", "Sauvegardes")

    def sandbox_profile(self):
        """A new prefix links Documents, Desktop and the like to the Linux
        home folder; make them plain folders so that the program writes
        nothing outside the prefix."""
        home = self.user_home()
        for name in os.listdir(home):
            path = os.path.join(home, name)
            if os.path.islink(path):
                os.unlink(path)
                os.mkdir(path)

    def reset_folders(self):
        self.sandbox_profile()
        shutil.rmtree(self.data_dir(), ignore_errors=True)
        shutil.rmtree(os.path.dirname(self.backup_dir()), ignore_errors=True)

    @staticmethod
    def desktop_running():
        """Whether Wine's desktop process (explorer.exe /desktop) is alive."""
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    cmd = f.read()
                with open(f"/proc/{pid}/stat") as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
            except OSError:
                continue
            if b"explorer.exe" in cmd and b"/desktop" in cmd and state != "Z":
                return True
        return False

    def wait_desktop_gone(self, timeout=20):
        """Wine ends its desktop process a few seconds after the last
        program with windows; a program starting meanwhile gets no desktop
        (its message box fails at once). Wait for that end, if it comes."""
        end = time.time() + timeout
        while self.desktop_running() and time.time() < end:
            time.sleep(0.2)

    def fresh_session(self, x):
        """Ends every Wine process of the prefix first: an earlier run
        without a display (ctest's) leaves a desktop of 1024 x 768 that shows
        nothing, and later windows would join it. Then starts Wine's services
        on this display, where they inherit no pipe of ours."""
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-k"], env=self.env, **quiet)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60, **quiet)
        subprocess.run(["wine", "cmd", "/c", "exit"], env=dict(self.env, DISPLAY=x.display), timeout=120, **quiet)

    def start(self, args, env=None, **kw):
        return subprocess.Popen(["wine"] + args, env=dict(self.env, **(env or {})), **kw)

    def run(self, args, env=None, timeout=120):
        return subprocess.run(["wine"] + args, env=dict(self.env, **(env or {})), capture_output=True,
                              timeout=timeout)


def read_line(stream, timeout):
    """The first line of a pipe, or None when none came within timeout."""
    got = []
    t = threading.Thread(target=lambda: got.append(stream.readline()), daemon=True)
    t.start()
    t.join(timeout)
    return got[0].decode("utf-8", "replace") if got else None


def curl(url):
    """(status, content type, body bytes) by the system's curl."""
    out = subprocess.run(["curl", "-s", "-m", "15", "-o", "-", "-w", "\n%{http_code} %{content_type}", url],
                         capture_output=True, timeout=30)
    body, _, tail = out.stdout.rpartition(b"\n")
    status, _, ctype = tail.decode().partition(" ")
    return int(status or 0), ctype, body


def stop(proc, sig=signal.SIGTERM, timeout=20):
    if proc.poll() is None:
        proc.send_signal(sig)
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return proc.returncode


# ---------------------------------------------------------------- headless

def test_headless(wine, x):
    wine.reset_folders()
    # With a display at hand too: on Windows only NORVANE_HEADLESS decides.
    env = dict(wine.env, NORVANE_HEADLESS="1", DISPLAY=x.display)
    proc = subprocess.Popen(["wine", wine.exe], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        line = read_line(proc.stdout, 90)
        check(line is not None, f"no address printed (exit {proc.poll()}, stderr {proc.stderr.read1(2000) if proc.poll() is not None else ''!r})")
        url = line.rstrip("\r\n")
        m = URL_RE.match(url)
        check(m, f"the first line is not the interface address: {line!r}")
        base = url.split("/?", 1)[0]

        status, ctype, body = curl(base + "/")
        with open(os.path.join(ROOT, "ui", "dist", "index.html"), "rb") as f:
            index = f.read()
        check(status == 200 and ctype.startswith("text/html"), f'"/" answered {status} {ctype}')
        check(body == index, '"/" is not ui/dist/index.html')

        status, ctype, body = curl(base + "/api/status")
        check(status == 200 and ctype.startswith("application/json"), f"/api/status answered {status} {ctype}")
        reply = json.loads(body)
        check(reply.get("appVersion") == "1.0.0", f"/api/status: {reply}")

        db = os.path.join(wine.data_dir(), "norvane.db")
        check(os.path.isfile(db), f"no database at {db}")
        archives = glob.glob(os.path.join(wine.backup_dir(), "norvane-*.nrvbak"))
        check(len(archives) == 1, f"one start-up backup expected in {wine.backup_dir()}, found {archives}")
        with zipfile.ZipFile(archives[0]) as z:
            check(z.testzip() is None, "the backup archive is damaged")
        check(proc.poll() is None, "the program ended while serving")
        return f"{url.split('?')[0]} served index.html and status 1.0.0; stopped with SIGTERM"
    finally:
        stop(proc)


# ------------------------------------------------- the WebView2 message box

class Xvfb:
    def __init__(self):
        self.display = None
        self.proc = None

    def __enter__(self):
        for n in range(90, 120):
            if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
                self.display = f":{n}"
                break
        check(self.display, "no free X display number")
        self.proc = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1600x900x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Ready when a client can ask it for its screen size.
        env = dict(os.environ, DISPLAY=self.display)
        end = time.time() + 30
        while time.time() < end:
            probe = subprocess.run(["xdotool", "getdisplaygeometry"], env=env, capture_output=True)
            if probe.returncode == 0:
                return self
            time.sleep(0.1)
        stop(self.proc, timeout=5)
        raise Failure(f"Xvfb {self.display} did not start")

    def __exit__(self, *exc):
        stop(self.proc, timeout=5)

    def windows(self, name_re, visible=False):
        # Without --onlyvisible the search also finds windows that are not
        # mapped, such as the program's main window before it is shown.
        out = subprocess.run(["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", name_re],
                             capture_output=True, env=dict(os.environ, DISPLAY=self.display))
        return out.stdout.split()

    def wait_window(self, name_re, timeout, visible=False):
        end = time.time() + timeout
        while time.time() < end:
            found = self.windows(name_re, visible)
            if found:
                return found
            time.sleep(0.25)
        return []

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=True, timeout=30)

    def press_return(self, window):
        env = dict(os.environ, DISPLAY=self.display)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, timeout=10)
        subprocess.run(["xdotool", "key", "Return"], env=env, timeout=10)


class DesktopRun:
    """One normal (not headless) start under Xvfb, kept for the two tests
    that share its message box."""

    def __init__(self, wine, x):
        self.wine, self.x = wine, x
        self.proc = None
        self.box = None

    def start(self):
        self.wine.reset_folders()
        self.wine.wait_desktop_gone()
        self.proc = self.wine.start([self.wine.exe], env={"DISPLAY": self.x.display},
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        found = self.x.wait_window("^Norvane Software$", 90)
        if not found:
            code = self.proc.poll()
            err = self.proc.stderr.read().decode(errors="replace")[-500:] if code is not None else ""
            raise Failure(f"no window titled Norvane Software (exit {code}) {err}")
        check(len(found) == 1, f"{len(found)} windows titled Norvane Software")
        self.box = found[0]
        time.sleep(1)  # let the box paint before anyone looks at it


def test_second_start(run):
    run.start()
    t = time.time()
    second = run.wine.run([run.wine.exe], env={"DISPLAY": run.x.display}, timeout=60)
    took = time.time() - t
    check(second.returncode == 0, f"the second start exited {second.returncode}: {second.stderr[-500:]!r}")
    check(took < 15, f"the second start took {took:.1f} s")
    check(run.proc.poll() is None, "the first copy ended when the second started")
    boxes = run.x.windows("^Norvane Software$")
    check(len(boxes) == 1, f"{len(boxes)} windows titled Norvane Software after the second start")
    return f"second copy exited 0 after {took:.1f} s; the first still shows its message"


def test_webview2_box(run):
    check(run.box is not None, "the first copy did not start")
    shot = os.path.join(SHOTS, "webview2-message.png")
    run.x.screenshot(shot)
    check(os.path.getsize(shot) > 0, "empty screenshot")
    run.x.press_return(run.box)
    try:
        code = run.proc.wait(30)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end after its message was dismissed")
    check(code == 0, f"the program exited {code} after its message")
    check_database_closed(run.wine)
    return f"dismissed, exit 0, database closed and whole; screenshot {os.path.relpath(shot, ROOT)}"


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


def test_resources(wine):
    pe = PE(wine.exe)
    check(pe.machine == 0x8664 and pe.magic == 0x20B, "not an x86-64 PE32+ executable")
    check(pe.subsystem == 2, f"subsystem {pe.subsystem}, want 2 (Windows GUI)")
    res = pe.resources()

    # The icon group: six 32-bit square images, the committed PNGs byte for byte.
    groups = {k: v for k, v in res.items() if k[0] == RT_GROUP_ICON}
    check([k[1] for k in groups] == [1], f"icon groups {[k[1] for k in groups]}, want [1]")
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


RUNTIME_GUID = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"


def updater_key(kind):
    return f"HKCU\\Software\\Microsoft\\EdgeUpdate\\{kind}\\{RUNTIME_GUID}"


def check_database_closed(wine):
    db = os.path.join(wine.data_dir(), "norvane.db")
    check(os.path.isfile(db), f"no database at {db}")
    # Closing the last connection folds the WAL into the file and removes it.
    wal = db + "-wal"
    check(not os.path.exists(wal) or os.path.getsize(wal) == 0, "the WAL is left behind: the database was not closed")
    checker = os.path.join(wine.build, "tests", "norvane-dbcheck.exe")
    out = wine.run([checker, "C:\\ProgramData\\Norvane Software\\norvane.db"])
    text = out.stdout.decode(errors="replace").replace("\r", "")
    check(out.returncode == 0 and "integrity_check: ok" in text, f"database check: {text}{out.stderr[-300:]!r}")


class FakeRuntime:
    """Our fake WebView2 runtime, registered for the prefix's user as the
    runtime's updater would, for one start of the program; its calls are
    logged to a file the test reads."""

    VERSION = "120.0.2210.91"

    def __init__(self, wine, x, mode=None):
        self.wine, self.x, self.mode = wine, x, mode
        self.root = os.path.join(wine.drive_c, "fake-webview2")
        self.log = os.path.join(self.root, "calls.log")
        self.proc = None

    def __enter__(self):
        shutil.rmtree(self.root, ignore_errors=True)
        dll_dir = os.path.join(self.root, self.VERSION, "EBWebView", "x64")
        os.makedirs(dll_dir)
        shutil.copy(os.path.join(self.wine.build, "tests", "fake-webview2", "EmbeddedBrowserWebView.dll"), dll_dir)
        for kind, name, value in (("Clients", "pv", self.VERSION),
                                  ("ClientState", "EBWebView", f"C:\\fake-webview2\\{self.VERSION}")):
            out = self.wine.run(["reg", "add", updater_key(kind), "/v", name, "/t", "REG_SZ", "/d", value, "/f",
                                 "/reg:32"], env={"DISPLAY": self.x.display})
            check(out.returncode == 0, f"reg add {kind}: {out.stderr[-300:]!r}")
        return self

    def start(self):
        self.wine.reset_folders()
        self.wine.wait_desktop_gone()
        env = {"DISPLAY": self.x.display, "NORVANE_FAKE_WEBVIEW2_LOG": "C:\\fake-webview2\\calls.log"}
        if self.mode:
            env["NORVANE_FAKE_WEBVIEW2"] = self.mode
        self.proc = self.wine.start([self.wine.exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        return self.proc

    def calls(self):
        return open(self.log).read() if os.path.exists(self.log) else ""

    def __exit__(self, *exc):
        if self.proc:
            stop(self.proc)
        for kind in ("Clients", "ClientState"):
            self.wine.run(["reg", "delete", updater_key(kind), "/f", "/reg:32"], env={"DISPLAY": self.x.display})
        shutil.rmtree(self.root, ignore_errors=True)


def window_width(x, window):
    out = subprocess.run(["xdotool", "getwindowgeometry", window], capture_output=True, text=True,
                         env=dict(os.environ, DISPLAY=x.display)).stdout
    m = re.search(r"Geometry: (\d+)x(\d+)", out)
    return int(m.group(1)) if m else 0


def test_fake_runtime_fails(wine, x):
    """A runtime that is there but cannot give a web view: the same message
    as a missing one, and a clean exit."""
    with FakeRuntime(wine, x, "controller-fails") as fake:
        proc = fake.start()
        # The main window is made, still hidden, before the runtime is asked
        # for a controller and is gone again when the message shows: only a
        # window on screen can be the message.
        found = x.wait_window("^Norvane Software$", 90, visible=True)
        check(len(found) == 1, f"{len(found)} windows titled Norvane Software on screen (exit {proc.poll()})")
        time.sleep(1)
        calls = fake.calls()
        check("controller parent=window" in calls, f"the runtime was not asked for a controller:\n{calls}")
        width = window_width(x, found[0])
        check(0 < width < 800, f"a {width} px wide window is not the message box")
        shot = os.path.join(SHOTS, "webview2-failed-message.png")
        x.screenshot(shot)
        x.press_return(found[0])
        try:
            code = proc.wait(30)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after its message was dismissed")
        check(code == 0, f"the program exited {code} after its message")
        check_database_closed(wine)
        return f"controller refused with 0x8007139F: message box, exit 0, database closed; screenshot {os.path.relpath(shot, ROOT)}"


def test_fake_runtime(wine, x):
    """The program as the shop runs it, on a runtime that is our fake."""
    with FakeRuntime(wine, x) as fake:
        proc = fake.start()
        found = x.wait_window("^Norvane Software$", 90)
        check(len(found) == 1, f"{len(found)} windows titled Norvane Software (exit {proc.poll()})")
        end = time.time() + 30
        calls = ""
        while time.time() < end and "navigate " not in calls:
            time.sleep(0.2)
            calls = fake.calls()
        nav = re.search(r"^navigate (\S+)$", calls, re.M)
        check(nav, f"no navigation; calls:\n{calls}")
        url = nav.group(1)
        check(URL_RE.match(url), f"navigated to {url!r}")
        for line in ("devtools 0", "contextmenus 0", "statusbar 0", "visible 1"):
            check(line in calls.splitlines(), f"no {line!r}; calls:\n{calls}")
        status, _, body = curl(url)
        check(status == 200 and b"<html" in body.lower(), f"the address answered {status}")
        shot = os.path.join(SHOTS, "fake-runtime-window.png")
        x.screenshot(shot)
        # The web view's bounds follow the window: first its 1366 x 820 frame's
        # client area, then, maximised, the whole 1600 px wide screen.
        sizes = [tuple(map(int, m)) for m in re.findall(r"^bounds 0,0 (\d+)x(\d+)$", calls, re.M)]
        check(sizes and 1300 <= sizes[0][0] <= 1366 and 760 <= sizes[0][1] <= 820,
              f"first bounds {sizes[:1]} are not the client area of 1366 x 820; calls:\n{calls}")
        check(sizes[-1][0] >= 1500, f"not maximised on the 1600 px screen: {sizes}")

        env = dict(os.environ, DISPLAY=x.display)
        subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], env=env, timeout=10)
        subprocess.run(["xdotool", "key", "alt+F4"], env=env, timeout=10)
        try:
            code = proc.wait(30)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after Alt+F4")
        check(code == 0, f"the program exited {code}")
        calls = fake.calls()
        check("close parent=alive" in calls.splitlines(), f"the web view was not closed before its window:\n{calls}")
        check("freed controller" in calls and "freed environment" in calls, f"objects left referenced:\n{calls}")
        check_database_closed(wine)
        return (f"web view {sizes[0][0]}x{sizes[0][1]} then maximised {sizes[-1][0]}x{sizes[-1][1]} on "
                f"{url.split('?')[0]}; Alt+F4, exit 0, database closed")


def run_window_tests(wine, x, record):
    """The host and window tests need a display, so they run here rather
    than under ctest; each of their tests counts as one result."""
    program = os.path.join(wine.build, "tests", "norvane-window-tests.exe")
    wine.wait_desktop_gone()
    try:
        out = wine.run([program], env={"DISPLAY": x.display}, timeout=300)
        text = (out.stdout + out.stderr).decode(errors="replace").replace("\r", "")
    except subprocess.TimeoutExpired:
        record("window-host", lambda: (_ for _ in ()).throw(Failure("timed out after 300 s")))
        return
    results = re.findall(r"^\[\s+(OK|FAILED)\s+\] (\S+) \(\d+ ms\)$", text, re.M)

    def one(status, name):
        if status != "OK":
            start = text.find(f"[ RUN      ] {name}")
            raise Failure(text[start:start + 3000])
        return "passed"

    for status, name in results:
        record(f"window-host {name}", one, status, name)
    if not results or out.returncode != 0 and all(s == "OK" for s, _ in results):
        record("window-host", lambda: (_ for _ in ()).throw(Failure(f"exit {out.returncode}: {text[-1500:]}")))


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


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-windows"))
    wine = Wine(build)
    results = []

    def record(name, fn, *args):
        try:
            detail = fn(*args)
            results.append(True)
            print(f"smoke: PASS {name}: {detail}", flush=True)
        except Exception as e:  # a broken step is a failure of its test, never the end of the run
            results.append(False)
            print(f"smoke: FAIL {name}: {type(e).__name__ if not isinstance(e, Failure) else ''}{e}", flush=True)

    record("imports", test_imports, wine)
    record("resources", test_resources, wine)
    # Every start below has the display: Wine picks its display driver when
    # its desktop process starts, and one started without a display would
    # leave later windows nowhere to go.
    try:
        with Xvfb() as x:
            wine.fresh_session(x)
            record("headless", test_headless, wine, x)
            run = DesktopRun(wine, x)
            try:
                record("second-start", test_second_start, run)
                record("webview2-box", test_webview2_box, run)
            finally:
                if run.proc:
                    stop(run.proc)
            record("fake-runtime", test_fake_runtime, wine, x)
            record("fake-runtime-fails", test_fake_runtime_fails, wine, x)
            run_window_tests(wine, x, record)
    except Exception as e:
        results.append(False)
        print(f"smoke: FAIL display: {e}", flush=True)
    passed = sum(results)
    print(f"smoke: {passed} passed, {len(results) - passed} failed")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
