"""The host and window tests, which need a display."""

from .common import *  # noqa: F401,F403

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
