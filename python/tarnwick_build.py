"""The build backend of `pip install --no-build-isolation .`: setuptools',
after a check that it and wheel are installed, so that a missing one is a
line naming the cause (the Debian package to install, or an interpreter
that is not Debian's and so does not see its packages) instead of a
traceback or "invalid command 'bdist_wheel'". setup.py does the building."""

import sys

from debian_python import DEBIAN_PYTHON, missing_message


def _require(module, package):
    try:
        __import__(module)
    except ImportError:
        sys.exit(missing_message(
            "tarnwick: building the module", module, package,
            "make the environment with %s -m venv --system-site-packages ~/.venvs/tarnwick"
            % DEBIAN_PYTHON))


_require("setuptools", "python3-setuptools")
_require("wheel", "python3-wheel")

from setuptools.build_meta import *  # noqa: E402,F401,F403
