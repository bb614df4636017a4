"""The README's install command, as written: a virtual environment that
sees Debian's packages, pip without build isolation, the build outside the
source tree, and the package imported from outside it."""

import os
import subprocess
import sys

import pytest

SOURCE = os.environ.get(
    "TARNWICK_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
# The suite's own CMake build, whose module target the install builds
# instead of compiling everything again in a fresh folder.
BUILD = os.environ.get("TARNWICK_BUILD_DIR")


def tree_listing():
    """The names in the source tree where a build might leave something:
    the top level and python/ (the build folders of CMake excluded)."""
    top = {n for n in os.listdir(SOURCE) if not n.startswith("build")}
    python = set()
    for folder, _, files in os.walk(os.path.join(SOURCE, "python")):
        python.update(os.path.relpath(os.path.join(folder, f), SOURCE) for f in files)
        python.add(os.path.relpath(folder, SOURCE))
    return top, python


@pytest.fixture(scope="module")
def venv(tmp_path_factory):
    path = tmp_path_factory.mktemp("venv") / "tarnwick"
    made = subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(path)],
                          capture_output=True, text=True)
    if made.returncode != 0 and "ensurepip" in made.stdout + made.stderr:
        pytest.skip("python3-venv is not installed (packages.txt lists it)")
    assert made.returncode == 0, made.stdout + made.stderr
    return path


def pip_install(venv, tmp_path, extra_env=None):
    # Nothing to fetch: no look-up of a newer pip either.
    env = dict(os.environ, TMPDIR=str(tmp_path), PIP_DISABLE_PIP_VERSION_CHECK="1")
    env.pop("PYTHONPATH", None)
    if BUILD:
        env["TARNWICK_CMAKE_BUILD"] = BUILD
    env.update(extra_env or {})
    return subprocess.run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "."],
                          cwd=SOURCE, env=env, capture_output=True, text=True)


def test_the_readme_install_builds_outside_the_tree_and_imports(venv, tmp_path):
    before = tree_listing()
    done = pip_install(venv, tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    assert tree_listing() == before
    check = ("import tarnwick; m = tarnwick.Model(); x = m.new_var(); "
             "m.add_constraint([(1, x)], '>=', 1, weight=3); r = m.solve(time=1, seed=1); "
             "print(tarnwick.__file__, r.status, r.cost)")
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    run = subprocess.run([str(venv / "bin" / "python"), "-c", check], cwd=str(tmp_path),
                         env=env, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    where, status, cost = run.stdout.split()
    assert where.startswith(str(venv)) and (status, cost) == ("optimum", "0")


@pytest.mark.parametrize("module,package", [("wheel", "python3-wheel"),
                                            ("setuptools", "python3-setuptools")])
def test_a_missing_build_package_is_one_line_naming_it(venv, tmp_path, module, package):
    # A module of that name that cannot be imported stands for the package's absence.
    hidden = tmp_path / "hidden"
    hidden.mkdir()
    (hidden / (module + ".py")).write_text("raise ImportError('hidden by the test')\n")
    done = pip_install(venv, tmp_path, {"PYTHONPATH": str(hidden)})
    assert done.returncode != 0
    line = "tarnwick: building the module needs %s (Debian: apt-get install %s)" % (
        module, package)
    assert line in done.stdout + done.stderr


# Whose interpreter it is | does it see Debian's folder | is the package there | the cause named
CAUSES = [
    ("/usr", True, True, "needs wheel (Debian: apt-get install python3-wheel)"),
    ("/usr", True, False, "needs wheel (Debian: apt-get install python3-wheel)"),
    ("/usr", False, True, "Debian's python3-wheel is installed, but this virtual environment "
                          "does not see Debian's packages; make it with /usr/bin/python3 -m venv "
                          "--system-site-packages"),
    ("/usr", False, False, "needs wheel (Debian: apt-get install python3-wheel)"),
    ("/opt/pyenv/3.11", True, True, "which this Python (/opt/pyenv/3.11) lacks: it is not "
                                    "Debian's /usr/bin/python3, the only one that sees Debian's "
                                    "python3-wheel (installed); REMEDY, or install wheel into "
                                    "this Python"),
    ("/opt/pyenv/3.11", False, False, "the only one that sees Debian's python3-wheel; REMEDY"),
]


@pytest.mark.parametrize("prefix,sees,installed,cause", CAUSES)
def test_a_missing_module_names_the_real_cause(tmp_path, prefix, sees, installed, cause):
    sys.path.insert(0, os.path.join(SOURCE, "python"))
    try:
        from debian_python import missing_message
    finally:
        sys.path.pop(0)
    site = tmp_path / "dist-packages"
    (site / ("wheel" if installed else "other")).mkdir(parents=True)
    path = [str(site)] if sees else ["/elsewhere"]
    line = missing_message("WHO", "wheel", "python3-wheel", "REMEDY", prefix, path, str(site))
    assert line.startswith("WHO needs wheel") and cause in line, line
