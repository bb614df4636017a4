"""The build backend of `pip install --no-build-isolation .`: setuptools',
after a check that it and wheel are installed, so that a missing one is a
line naming its Debian package instead of a traceback or "invalid command
'bdist_wheel'". setup.py does the building."""

import sys


def _require(module, package):
    try:
        __import__(module)
    except ImportError:
        sys.exit("tarnwick: building the module needs %s (Debian: apt-get install %s)"
                 % (module, package))


_require("setuptools", "python3-setuptools")
_require("wheel", "python3-wheel")

from setuptools.build_meta import *  # noqa: E402,F401,F403
