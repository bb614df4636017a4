"""Builds the tarnwick Python module with CMake (the same libraries as the
executables) and installs the package; nothing is downloaded. On Debian 12
(packages.txt has what it needs: cmake, a C++17 compiler, pybind11-dev,
python3-dev, python3-venv, python3-pip, python3-setuptools, python3-wheel):

    python3 -m venv --system-site-packages ~/.venvs/tarnwick
    ~/.venvs/tarnwick/bin/pip install --no-build-isolation .

Everything the build writes goes to a temporary folder, so the checkout
may be read-only. TARNWICK_CMAKE_BUILD may name a CMake build folder of
this checkout whose module target is then built instead of a fresh one
(the test suite's install does so to save the compilation). A missing
setuptools or wheel is reported by the build backend (tarnwick_build.py)."""

import atexit
import os
import shutil
import subprocess
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = os.path.dirname(os.path.abspath(__file__))
# The build folder, the metadata and the wheel's staging area: outside the
# source tree, and gone when the install ends.
SCRATCH = tempfile.mkdtemp(prefix="tarnwick-build-")
atexit.register(shutil.rmtree, SCRATCH, True)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configures and builds the module's target only, then copies it where
    setuptools expects the extension."""

    def build_extension(self, ext):
        build = os.environ.get("TARNWICK_CMAKE_BUILD")
        if not build:
            build = os.path.join(SCRATCH, "cmake")
            subprocess.check_call([
                "cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                "-DPython3_EXECUTABLE=" + sys.executable,
                "-DTARNWICK_BUILD_TESTS=OFF", "-DTARNWICK_BUILD_BENCH=OFF"])
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        subprocess.check_call(["cmake", "--build", build, "--target", "tarnwick_python",
                               "-j", jobs])
        built = os.path.join(build, "python", "tarnwick",
                             os.path.basename(self.get_ext_filename(ext.name)))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        self.copy_file(built, target)


setup(
    name="tarnwick",
    version="0.1.0",
    description="Weighted pseudo-Boolean optimisation by stochastic local search",
    packages=["tarnwick"],
    package_dir={"": "python"},
    package_data={"tarnwick": ["*.pyi", "py.typed"]},
    ext_modules=[CMakeExtension("tarnwick._core")],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    zip_safe=False,
    options={"build": {"build_base": os.path.join(SCRATCH, "build")},
             "egg_info": {"egg_base": SCRATCH}},
)
