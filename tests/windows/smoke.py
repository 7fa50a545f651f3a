#!/usr/bin/env python3
"""Smoke tests of the Windows build, run under Wine from scripts/test-windows.

  smoke.py BUILD_DIR TEMPLATE_PREFIX

This is the runner: the tests live in smoke_tests/, one module per subject
(headless, message_box, fake_runtime, restore, window_tests, resources,
installer) over what they share (common).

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

import os
import sys

sys.dont_write_bytecode = True  # no caches left in the tree

from smoke_tests.common import EXE_NAME, ROOT, Failure, Session, stop
from smoke_tests.fake_runtime import (test_browser_crash, test_browser_crash_fails, test_end_session,
                                      test_fake_runtime, test_fake_runtime_fails, test_new_windows,
                                      test_profile_folder)
from smoke_tests.headless import test_console_event, test_headless
from smoke_tests.installer import run_setup_tests, test_setup_resources
from smoke_tests.message_box import BoxRun, test_second_start, test_webview2_box
from smoke_tests.resources import test_imports, test_resources
from smoke_tests.restore import test_restore_command, test_unreadable_database
from smoke_tests.window_tests import run_window_tests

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
