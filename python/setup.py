"""Builds tritally's extension from the project's own C++ sources.

The sources and flags come from sources.txt, as for the other builds (the
core library of CMakeLists.txt in its Release form); the extension adds
one file of bindings. Only Debian's packages are needed: setuptools,
pybind11-dev's headers and python3-dev, so pip runs it with
--no-build-isolation.
"""
import os
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
if not os.path.exists(os.path.join(ROOT, "sources.txt")):
    sys.exit("setup.py: run from the tritally source tree (python/ beside sources.txt)")


def read_source_list(path):
    """The assignments of sources.txt (NAME = words, NAME += words), as CMake reads them."""
    values = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#") or "=" not in line:
                continue
            name, _, words = line.partition("=")
            append = name.endswith("+")
            name = name.rstrip("+").strip()
            values[name] = (values.get(name, []) if append else []) + words.split()
    return values


# The host-free library, as CMakeLists.txt builds it from sources.txt: the
# bridge's host-free files and every module's algorithms, with the flags of
# the Release build (the one the benchmarks measure).
LIST = read_source_list(os.path.join(ROOT, "sources.txt"))
CORE_SOURCES = list(LIST["BRIDGE"])
LIBRARIES = []
for module in LIST["MODULES"]:
    for source in LIST.get(module + "_ALGORITHMS", []):
        if source not in CORE_SOURCES:
            CORE_SOURCES.append(source)
    LIBRARIES += [flag[2:] for flag in LIST.get(module + "_LIBS", []) if flag.startswith("-l")]
CXXFLAGS = (["-std=c++" + LIST["CXX_STANDARD"][0]] + LIST["GCC_OPTIMIZE"]
            + ["-Wall", "-Wextra", "-pthread"])


def pybind11_include():
    """pybind11's headers: Debian's pybind11-dev puts them on the default path."""
    try:
        import pybind11
        return [pybind11.get_include()]
    except ImportError:
        return []


# Python's own compile flags (its CFLAGS from sysconfig) that the other
# builds do not use: -fwrapv alone costs the tally's loops several percent.
PYTHON_ONLY_FLAGS = {"-fwrapv", "-O2", "-g", "-fstack-protector-strong", "-Wformat",
                     "-Werror=format-security", "-Wsign-compare"}


class BuildWithProjectFlags(build_ext):
    """build_ext that compiles with the project's flags only (and any the caller
    adds through CFLAGS, such as the sanitizers)."""

    def build_extensions(self):
        extra = os.environ.get("CFLAGS", "").split()
        self.compiler.compiler_so = [flag for flag in self.compiler.compiler_so
                                     if flag not in PYTHON_ONLY_FLAGS or flag in extra]
        super().build_extensions()


# The bundled graph of the examples (tritally.bundled_graph), copied from
# the source tree's data folder into the package's.
BUNDLED_DATA = [os.path.join(ROOT, "data", "facebook_combined.txt")]


class BuildWithData(build_py):
    """build_py that puts the bundled graph into the package's data folder."""

    def run(self):
        super().run()
        target = os.path.join(self.build_lib, "tritally", "data")
        self.mkpath(target)
        for path in BUNDLED_DATA:
            self.copy_file(path, target)


core = Extension(
    "tritally._core",
    sources=[os.path.join(HERE, "src", "core_bindings.cpp")]
    + [os.path.join(ROOT, s) for s in CORE_SOURCES],
    include_dirs=[ROOT] + pybind11_include(),
    extra_compile_args=CXXFLAGS,
    libraries=sorted(set(LIBRARIES)),
    extra_link_args=["-pthread"],
    language="c++",
)

setup(
    name="tritally",
    version="1.1.4",
    description="Exact triangle counts and sampled clustering by degree for scipy.sparse graphs",
    packages=["tritally"],
    package_data={"tritally": ["py.typed"]},
    ext_modules=[core],
    cmdclass={"build_ext": BuildWithProjectFlags, "build_py": BuildWithData},
    python_requires=">=3.9",
    install_requires=["numpy", "scipy"],
    zip_safe=False,
)
