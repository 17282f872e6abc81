import subprocess
import sys
import textwrap

import pytest


def run_python(code, *args, **kwargs):
    """Runs `code` in a fresh interpreter, as a user's program would."""
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code), *args],
        capture_output=True, text=True, **kwargs)


@pytest.fixture
def python_child():
    return run_python
