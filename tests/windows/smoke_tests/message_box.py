"""A second start, and the message box told when WebView2 is missing."""

from .common import *  # noqa: F401,F403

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
