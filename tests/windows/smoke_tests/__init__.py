"""The Windows smoke tests by subject; tests/windows/smoke.py runs them."""
