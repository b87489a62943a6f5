#!/usr/bin/env python3
"""Fails when a program or library the build installs links anything built from sim/.

Production programs reach the outside libraries by soname only; the simulator and the
stand-ins are for tests. Two views are checked: the link step of every installed file (inputs
and link libraries, from the build's ninja file or, with the Makefile generators, from each
target's link.txt), and the dynamic section of the built file (needed sonames and run path)
against the shared libraries found below the build's sim/.

Usage: check_production_links.py BUILD_DIR
Exits with 77 (a skip) for a build whose generator keeps its link steps elsewhere.
"""
import os
import re
import shlex
import subprocess
import sys

SKIP = 77

INSTALL_RE = re.compile(r'file\(INSTALL DESTINATION "[^"]*" TYPE (EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE) FILES ((?:"[^"]*"\s*)+)')


def installed_files(build):
    files = set()
    for directory, _, names in os.walk(build):
        if "cmake_install.cmake" not in names:
            continue
        with open(os.path.join(directory, "cmake_install.cmake")) as f:
            for match in INSTALL_RE.finditer(f.read()):
                files.update(re.findall(r'"([^"]*)"', match.group(2)))
    return {os.path.normpath(p) for p in files}


def ninja_link_edges(build):
    """Output path (relative to the build) -> (directory the step's paths are relative to, text
    of its inputs and variables); a library's name link maps to None (its target has an edge of
    its own)."""
    edges = {}
    current = None
    with open(os.path.join(build, "build.ninja")) as f:
        for line in f:
            if line.startswith("build "):
                current = None
                head, _, rest = line[len("build "):].partition(": ")
                rule, _, inputs = rest.partition(" ")
                if "LINKER" in rule:
                    current = head.split()[0]
                    edges[current] = (build, inputs)
                elif "SYMLINK" in rule:
                    for output in head.split():
                        edges.setdefault(output, None)
            elif current and line.startswith("  "):
                edges[current] = (build, edges[current][1] + " " + line)
            else:
                current = None
    return edges


SYMLINK_RE = re.compile(r"-E cmake_symlink_(?:library|executable) (\S+)((?: \S+)+)")


def makefile_link_edges(build):
    """The same from the Makefile generators: each target's CMakeFiles/NAME.dir/link.txt holds
    its link command, run in the target's own directory; its build.make, the name links made
    after it."""
    edges = {}
    for directory, _, names in os.walk(build):
        if "link.txt" not in names or os.path.basename(os.path.dirname(directory)) != "CMakeFiles":
            continue
        target_dir = os.path.dirname(os.path.dirname(directory))

        def relative(output):
            return os.path.relpath(os.path.join(target_dir, output), build)

        with open(os.path.join(directory, "link.txt")) as f:
            for command in f.read().splitlines():
                words = shlex.split(command)
                if "-o" in words[:-1]:
                    edges[relative(words[words.index("-o") + 1])] = (target_dir, command)
        if "build.make" in names:
            with open(os.path.join(directory, "build.make")) as f:
                for match in SYMLINK_RE.finditer(f.read()):
                    for output in match.group(2).split():
                        edges.setdefault(relative(output), None)
    return edges


def link_edges(build):
    if os.path.exists(os.path.join(build, "build.ninja")):
        return ninja_link_edges(build)
    if os.path.exists(os.path.join(build, "Makefile")):
        return makefile_link_edges(build)
    return None


def dynamic_section(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)
    soname = re.findall(r"\(SONAME\)\s+Library soname: \[([^\]]+)\]", out)
    paths = re.findall(r"\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[([^\]]*)\]", out)
    return needed, soname, ":".join(paths)


def main():
    build = os.path.normpath(os.path.abspath(sys.argv[1]))
    sim = os.path.join(build, "sim")
    sim_sonames = {}
    for directory, _, names in os.walk(sim):
        for name in names:
            path = os.path.join(directory, name)
            if ".so" in name and os.path.isfile(path) and not os.path.islink(path):
                for soname in dynamic_section(path)[1]:
                    sim_sonames[soname] = path

    def names_sim(token, base=build):
        token = token.strip().strip('"')
        absolute = token if os.path.isabs(token) else os.path.join(base, token)
        return os.path.normpath(absolute).startswith(sim + os.sep)

    edges = link_edges(build)
    if edges is None:
        print("skipped: the build has neither build.ninja nor Makefiles to read its link steps from")
        return SKIP
    programs = sorted(p for p in installed_files(build) if not p.startswith(sim + os.sep))
    faults = []
    for program in programs:
        relative = os.path.relpath(program, build)
        if relative not in edges:
            faults.append(f"{relative}: no link step found")
            continue
        edge = edges[relative]
        if edge is None:
            continue
        base, text = edge
        for token in re.split(r"[\s:,]+", text):
            if token and names_sim(token, base):
                faults.append(f"{relative}: link step names {token}")
        if os.path.exists(program) and not program.endswith(".a"):
            needed, _, runpath = dynamic_section(program)
            faults += [f"{relative}: needs {n} from {sim_sonames[n]}" for n in needed if n in sim_sonames]
            faults += [f"{relative}: run path {p}" for p in runpath.split(":") if p and names_sim(p)]

    # The check must have looked at the programs it is about.
    card = os.path.join(build, "mgmtctl", "qvmgmtcardd", "qvmgmtcardd")
    if len(programs) < 20:
        faults.append(f"only {len(programs)} installed programs found")
    elif card in programs and "libqvcomponents.so" not in dynamic_section(card)[0]:
        faults.append("qvmgmtcardd does not link the component library by its soname")

    for fault in faults:
        print(fault)
    print(f"{len(programs)} installed programs checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
