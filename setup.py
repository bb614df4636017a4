"""pip install --no-build-isolation . : builds the tarnwick Python module
with CMake (the same libraries as the executables) and installs the
package. Needs cmake, a C++17 compiler, pybind11 and the Python headers;
nothing is downloaded."""

import os
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configures and builds the module's target only, then copies it where
    setuptools expects the extension."""

    def build_extension(self, ext):
        source = os.path.dirname(os.path.abspath(__file__))
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        subprocess.check_call([
            "cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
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
    # Apart from the CMake build folders (build/), which are the developers'.
    options={"build": {"build_base": "build-python"}},
)
