"""Builds tritally's extension from the project's own C++ sources.

The sources and flags are those of the other builds (the core library of
CMakeLists.txt in its Release form); the extension adds one file of
bindings. Only Debian's packages are needed: setuptools, pybind11-dev's
headers and python3-dev, so pip runs it with --no-build-isolation.
"""
import os
import sys

from setuptools import Extension, setup

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# The host-free library, as the core library of CMakeLists.txt lists it.
CORE_SOURCES = [
    "bridge/graph_view.cpp",
    "bridge/run_control.cpp",
    "tally/triangle_tally.cpp",
    "closure/degree_bins.cpp",
    "closure/random_source.cpp",
    "closure/wedge_sampling.cpp",
]
CXXFLAGS = ["-std=c++17", "-O3", "-DNDEBUG", "-Wall", "-Wextra", "-pthread"]


def pybind11_include():
    """pybind11's headers: Debian's pybind11-dev puts them on the default path."""
    try:
        import pybind11
        return [pybind11.get_include()]
    except ImportError:
        return []


if not all(os.path.exists(os.path.join(ROOT, s)) for s in CORE_SOURCES):
    sys.exit("setup.py: run from the tritally source tree (python/ beside bridge/, tally/, closure/)")

core = Extension(
    "tritally._core",
    sources=[os.path.join(HERE, "src", "core_bindings.cpp")]
    + [os.path.join(ROOT, s) for s in CORE_SOURCES],
    include_dirs=[ROOT] + pybind11_include(),
    extra_compile_args=CXXFLAGS,
    extra_link_args=["-pthread"],
    language="c++",
)

setup(
    name="tritally",
    version="1.0.0",
    description="Exact triangle counts and sampled clustering by degree for scipy.sparse graphs",
    packages=["tritally"],
    package_data={"tritally": ["py.typed"]},
    ext_modules=[core],
    python_requires=">=3.9",
    install_requires=["numpy", "scipy"],
    zip_safe=False,
)
