"""An unreadable database with a backup offered, and the restore command."""

from .common import *  # noqa: F401,F403
from .fake_runtime import FakeRuntime
from .headless import Headless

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
