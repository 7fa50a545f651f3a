"""The whole program on a fake WebView2 runtime: its window, the end of the session, each failure
message, a crashed browser, refused new windows."""

from .common import *  # noqa: F401,F403
from .message_box import visible_boxes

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
