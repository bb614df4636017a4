#!/usr/bin/env python3
"""Runs the examples of README.md and docs/*.md and compares them with what
the programs print now.

An example is a code block (indented by four spaces, or fenced) after a
marker comment:

  <!-- example: tarnwick-solve --pure --seed 1 tests/data/example.pb -->
      the block is the standard output of that command; a first line
      "$ ./build/COMMAND" must show the same command
  <!-- example stderr: COMMAND -->   the block is its standard error
  <!-- example json: COMMAND -->     the block is its JSON object on
      standard output, wrapped over lines anywhere a blank may stand
  <!-- example file=NAME: COMMAND -->  the block is the file NAME that the
      command writes (after its "$ COMMAND" line, a "$ cat NAME" line may follow)
  <!-- example file: PATH -->        the block is the repository's file PATH
  <!-- example python -->            the fenced Python block runs without error
  <!-- example cpp -->               the fenced C++ block, built against the
      engine's library, runs without error in a folder that holds
      instance.pb (tests/data/example.pb) and an empty folder out/

Commands run in a fresh folder in which tests/ is the repository's, so
their paths read as in the docs; the first word names an executable of the
build folder. What varies from run to run (seconds, rates, the version) is
masked on both sides before the comparison. Prints every mismatch with both
texts and exits with 1 when there is one.

Usage: tests/docs/check_examples.py --build BUILD --source SOURCE [--python PYTHONPATH]
           [--cxx COMPILER --engine LIBRARY [--cxx-flags FLAGS]]
"""

import argparse
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

MARKER = re.compile(
    r"^<!--\s*example(?:\s+(stderr|json|python|cpp|file(?:=([^\s:]+))?))?\s*:?\s*(.*?)\s*-->$")

# Masks for the parts that differ between runs, applied line by line.
TEXT_MASKS = [
    (re.compile(r"\b(tarnwick[-a-z]*) \d+\.\d+\.\d+\b"), r"\1 VERSION"),
    (re.compile(r"\b\d+(?:\.\d+)?(?:e[-+]?\d+)? s\b"), "SECONDS s"),
    (re.compile(r"(^|\s)[-\d.e+]+ flips/s\b"), "\\1RATE flips/s"),
    (re.compile(r"^(c flips/s: +)\S+$"), r"\1RATE"),
    # The result line: PENALTY, TIME, TRIES, STEP.
    (re.compile(r"^(-?\d+)\t[^\t]+\t"), "\\1\tSECONDS\t"),
    # A trace row: processor and wall seconds.
    (re.compile(r"^\d+\.\d{3},\d+\.\d{3},"), "SECONDS,SECONDS,"),
]
JSON_MASKS = ["time_of_best", "warm_start_seconds", "milp_seconds", "cdcl_seconds", "pb_seconds",
              "search_seconds", "first_feasible_seconds", "flips_per_second"]


def mask_text(text):
    lines = []
    for line in text.rstrip("\n").split("\n"):
        for pattern, replacement in TEXT_MASKS:
            line = pattern.sub(replacement, line)
        lines.append(line.rstrip())
    return "\n".join(lines)


def mask_json(value):
    # A rate is null when the run was too short for the processor clock,
    # which a slower build may not be: masked either way.
    for key in JSON_MASKS:
        if key in value:
            value[key] = "MASKED"
    for improvement in value.get("improvements") or []:
        improvement["seconds"] = "MASKED"
    return value


def block_after(lines, i):
    """The code block that follows line i: (its lines, the line after it)."""
    while i < len(lines) and not lines[i].strip():
        i += 1
    if i < len(lines) and lines[i].startswith("```"):
        j = i + 1
        while j < len(lines) and not lines[j].startswith("```"):
            j += 1
        return lines[i + 1:j], j + 1
    block = []
    while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
        block.append(lines[i][4:])
        i += 1
    while block and not block[-1].strip():
        block.pop()
    return block, i


def examples(path):
    """(line number, kind, file name, command, block) of every marked example."""
    with open(path) as f:
        lines = f.read().split("\n")
    found = []
    for i, line in enumerate(lines):
        m = MARKER.match(line.strip())
        if not m:
            continue
        kind = m.group(1) or "stdout"
        name = m.group(2)
        if kind.startswith("file"):
            kind = "written" if name else "file"
        block, _ = block_after(lines, i + 1)
        found.append((i + 1, kind, name, m.group(3), block))
    return found


def run(command, build, work, python_path):
    words = shlex.split(command)
    words[0] = os.path.join(build, words[0])
    env = dict(os.environ)
    if python_path:
        env["PYTHONPATH"] = python_path
    return subprocess.run(words, cwd=work, capture_output=True, text=True, timeout=120, env=env)


def run_cpp(block, args, source, work):
    """None when the program builds and runs, else what went wrong."""
    if not args.cxx or not args.engine:
        return None
    with open(os.path.join(work, "example.cpp"), "w") as f:
        f.write("\n".join(block) + "\n")
    shutil.copy(os.path.join(source, "tests", "data", "example.pb"), os.path.join(work, "instance.pb"))
    os.mkdir(os.path.join(work, "out"))
    build = subprocess.run([args.cxx, "-std=c++17"] + shlex.split(args.cxx_flags) +
                           ["-I", os.path.join(source, "src", "engine"), "example.cpp", args.engine,
                            "-lz", "-llzma", "-lbz2", "-o", "example"],
                           cwd=work, capture_output=True, text=True, timeout=300)
    if build.returncode != 0:
        return ("a program that builds", build.stdout + build.stderr)
    p = subprocess.run(["./example"], cwd=work, capture_output=True, text=True, timeout=120)
    return None if p.returncode == 0 else ("a run without error", p.stdout + p.stderr)


def check(kind, name, command, block, args, source, work):
    """None when the example holds, else (expected, actual) to show."""
    build, python_path = os.path.abspath(args.build), args.python
    if kind == "cpp":
        return run_cpp(block, args, source, work)
    if kind == "python":
        if python_path is None:
            return None
        env = dict(os.environ, PYTHONPATH=python_path)
        p = subprocess.run([sys.executable, "-c", "\n".join(block)], cwd=work, capture_output=True,
                           text=True, timeout=120, env=env)
        return None if p.returncode == 0 else ("a run without error", p.stdout + p.stderr)
    if kind == "file":
        with open(os.path.join(source, command)) as f:
            actual = f.read()
        expected = "\n".join(block)
        return None if mask_text(expected) == mask_text(actual) else (expected, actual)
    shown = block
    if shown and shown[0].startswith("$ "):
        if shown[0] != "$ ./build/" + command:
            return ("$ ./build/" + command, shown[0])
        shown = shown[1:]
    if kind == "written" and shown and shown[0] == "$ cat " + name:
        shown = shown[1:]
    p = run(command, build, work, python_path)
    if kind == "json":
        expected = "".join(line.strip() for line in shown)
        try:
            same = mask_json(json.loads(expected)) == mask_json(json.loads(p.stdout))
        except ValueError as e:
            return ("valid JSON (%s)" % e, p.stdout)
        return None if same else (expected, p.stdout)
    if kind == "written":
        if not os.path.exists(os.path.join(work, name)):
            return ("a file " + name, p.stdout + p.stderr)
        with open(os.path.join(work, name)) as f:
            actual = f.read()
    else:
        actual = p.stderr if kind == "stderr" else p.stdout
    expected = "\n".join(shown)
    return None if mask_text(expected) == mask_text(actual) else (expected, actual)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--python", default=None, help="PYTHONPATH of the module; none: skipped")
    ap.add_argument("--cxx", default=None, help="C++ compiler for the C++ examples; none: skipped")
    ap.add_argument("--engine", default=None, help="the engine's static library")
    ap.add_argument("--cxx-flags", default="", help="flags the libraries were built with")
    args = ap.parse_args()
    source = os.path.abspath(args.source)
    for path in ("python", "engine"):
        if getattr(args, path):
            setattr(args, path, os.path.abspath(getattr(args, path)))
    docs = [os.path.join(source, "README.md")]
    docs += sorted(os.path.join(source, "docs", f) for f in os.listdir(os.path.join(source, "docs"))
                   if f.endswith(".md"))
    failures = checked = 0
    for doc in docs:
        for line, kind, name, command, block in examples(doc):
            checked += 1
            with tempfile.TemporaryDirectory(prefix="tarnwick-docs-") as work:
                os.symlink(os.path.join(source, "tests"), os.path.join(work, "tests"))
                problem = check(kind, name, command, block, args, source, work)
            if problem is None:
                continue
            failures += 1
            where = "%s:%d" % (os.path.relpath(doc, source), line)
            print("%s: the example of `%s` no longer holds\n--- in the docs\n%s\n--- now\n%s"
                  % (where, command or kind, problem[0], problem[1]))
    print("%d examples checked, %d out of date" % (checked, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
