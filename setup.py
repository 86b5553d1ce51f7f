"""The build of the extension module ftest._ftest for pip: the CMake build of the repository
(python/CMakeLists.txt), for the interpreter that runs pip, without the tests and install rules;
the module it makes is put into the package. pyproject.toml has the rest."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DFTEST_PYTHON=ON",
            "-DFTEST_BUILD_TESTS=OFF",
            "-DFTEST_INSTALL=OFF",
            "-DFTEST_WERROR=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        try:
            import pybind11

            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass  # CMake finds the system's pybind11 (Debian: pybind11-dev)
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 6)))
        subprocess.run(
            ["cmake", "--build", str(build), "--target", "ftest_python", "-j", jobs], check=True
        )
        built = next((build / "python" / "ftest").glob("_ftest*" + _suffix()))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


def _suffix():
    import sysconfig

    return sysconfig.get_config_var("EXT_SUFFIX")


setup(ext_modules=[CMakeExtension("ftest._ftest")], cmdclass={"build_ext": CMakeBuild})
