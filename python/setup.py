"""Builds tritally's extension from the project's own C++ sources.

The sources and flags come from sources.txt, as for the other builds (the
core library of CMakeLists.txt in its Release form); the extension adds
one file of bindings. Only Debian's packages are needed: setuptools,
wheel, pybind11-dev's headers and python3-dev, so pip runs it with
--no-build-isolation. It builds with GCC, Clang (macOS among them) and
Microsoft's compiler, each with its own flags from sources.txt; zlib is
used where it links, as build_modules does.
"""
import os
import shutil
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py

try:
    from setuptools.errors import CompileError, LinkError
except ImportError:  # setuptools before 59
    from distutils.errors import CompileError, LinkError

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
# bridge's host-free files, those of the binding alone and every module's
# algorithms, with the flags of the Release build (the one the benchmarks
# measure) for the compiler at hand. The C++ standard is the compiler's
# default where that is C++11 or later, as in the other builds.
LIST = read_source_list(os.path.join(ROOT, "sources.txt"))
CORE_SOURCES = list(LIST["BRIDGE"]) + list(LIST["PYTHON"])
LIBRARIES = []
for module in LIST["MODULES"]:
    for source in LIST.get(module + "_ALGORITHMS", []):
        if source not in CORE_SOURCES:
            CORE_SOURCES.append(source)
    LIBRARIES += [flag[2:] for flag in LIST.get(module + "_LIBS", []) if flag.startswith("-l")]
# The release, for the package's metadata and tritally.__version__ (the
# extension's `version`).
VERSION = LIST["VERSION"][0]
GCC_FLAGS = LIST["GCC_OPTIMIZE"] + ["-Wall", "-Wextra", "-pthread"]
MSVC_FLAGS = LIST["MSVC_OPTIMIZE"]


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


def compiles(compiler, name, text, **options):
    """Whether the compiler builds a small program (and links it, given libraries)."""
    folder = tempfile.mkdtemp(prefix="tritally-probe-")
    try:
        source = os.path.join(folder, name)
        with open(source, "w") as f:
            f.write(text)
        objects = compiler.compile([source], output_dir=folder,
                                   extra_postargs=options.get("flags", []))
        if "libraries" in options:
            # LDFLAGS, as the extension's own link takes them (the sanitizers' runtimes).
            compiler.link_executable(objects, os.path.join(folder, "probe"),
                                     libraries=options["libraries"],
                                     extra_postargs=os.environ.get("LDFLAGS", "").split())
        return True
    except (CompileError, LinkError):
        return False
    finally:
        shutil.rmtree(folder, ignore_errors=True)


class BuildWithProjectFlags(build_ext):
    """build_ext that compiles with the project's flags for the compiler at hand
    (and any the caller adds through CFLAGS, such as the sanitizers), with zlib
    where it links."""

    def build_extensions(self):
        msvc = self.compiler.compiler_type == "msvc"
        flags = list(MSVC_FLAGS if msvc else GCC_FLAGS)
        if hasattr(self.compiler, "compiler_so"):
            extra = os.environ.get("CFLAGS", "").split()
            self.compiler.compiler_so = [flag for flag in self.compiler.compiler_so
                                         if flag not in PYTHON_ONLY_FLAGS or flag in extra]
        if not msvc and not compiles(self.compiler, "standard.cpp", STANDARD_PROBE):
            flags.append("-std=c++11")
        for ext in self.extensions:
            ext.extra_compile_args = flags
            if not msvc:
                ext.extra_link_args = ["-pthread"]
            if "z" in ext.libraries and not compiles(self.compiler, "zlib.c", ZLIB_PROBE,
                                                     libraries=["z"]):
                print("tritally: zlib does not link here: built without it (TRITALLY_NO_ZLIB), "
                      "gzip files refused")
                ext.libraries = [name for name in ext.libraries if name != "z"]
                ext.define_macros.append(("TRITALLY_NO_ZLIB", None))
        super().build_extensions()


STANDARD_PROBE = """#if __cplusplus < 201103L
#error "older than C++11"
#endif
int main() { return 0; }
"""
ZLIB_PROBE = """#include <zlib.h>
int main(void) { return zlibVersion() == 0; }
"""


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
    libraries=sorted(set(LIBRARIES)),
    define_macros=[("TRITALLY_VERSION", '"%s"' % VERSION)],
    language="c++",
)

setup(
    name="tritally",
    version=VERSION,
    description="Exact triangle counts and sampled clustering by degree for scipy.sparse graphs",
    packages=["tritally"],
    package_data={"tritally": ["py.typed"]},
    ext_modules=[core],
    cmdclass={"build_ext": BuildWithProjectFlags, "build_py": BuildWithData},
    python_requires=">=3.9",
    install_requires=["numpy", "scipy"],
    zip_safe=False,
)
