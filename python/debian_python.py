"""Why a Python module that Debian packages is missing, in one line that
names the real cause. Debian's packages (python3-wheel, python3-matplotlib,
...) belong to Debian's own interpreter, /usr/bin/python3: another one on
PATH (pyenv's, a build from source) does not see them even when they are
installed, and neither does a virtual environment made without
--system-site-packages. The build backend (tarnwick_build.py) and
bench/plot.py use it; nothing here is installed with the package."""

import os
import sys

DEBIAN_PYTHON = "/usr/bin/python3"
DEBIAN_SITE = "/usr/lib/python3/dist-packages"


def missing_message(who, module, package, remedy, base_prefix=None, path=None, site=DEBIAN_SITE):
    """The line saying that `who` needs `module` (Debian: `package`) and why
    this interpreter lacks it; `remedy` (e.g. "run /usr/bin/python3 X")
    ends it where Debian's interpreter is the way out. `base_prefix` and
    `path` stand for this interpreter's sys.base_prefix and sys.path,
    `site` for Debian's package folder."""
    base_prefix = sys.base_prefix if base_prefix is None else base_prefix
    path = sys.path if path is None else path
    installed = os.path.isdir(os.path.join(site, module))
    if base_prefix != "/usr":
        return ("%s needs %s, which this Python (%s) lacks: it is not Debian's %s, the only one "
                "that sees Debian's %s%s; %s, or install %s into this Python"
                % (who, module, base_prefix, DEBIAN_PYTHON, package,
                   " (installed)" if installed else "", remedy, module))
    if installed and site not in path:
        return ("%s needs %s: Debian's %s is installed, but this virtual environment does not "
                "see Debian's packages; make it with %s -m venv --system-site-packages"
                % (who, module, package, DEBIAN_PYTHON))
    return "%s needs %s (Debian: apt-get install %s)" % (who, module, package)
