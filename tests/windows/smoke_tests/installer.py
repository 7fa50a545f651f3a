"""The setup: refused while the program runs, a silent install and uninstall, its pages by hand,
its language, the uninstaller's pages."""

from .common import *  # noqa: F401,F403
from .fake_runtime import browser_recorder
from .headless import Headless
from .message_box import visible_boxes
from .resources import PE, RT_GROUP_ICON, RT_MANIFEST, RT_VERSION, check_icon, version_info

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
