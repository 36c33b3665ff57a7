#!/usr/bin/env python3
"""Instructions per call of one function of a benchmark program, counted by
valgrind's callgrind: a figure that a busy machine does not disturb.

  bench/instructions_per_call.py PROGRAM BENCHMARK FUNCTION [--min-time S]

runs PROGRAM --benchmark_filter=BENCHMARK under callgrind, collecting only
inside FUNCTION (a name or glob callgrind matches, such as ReadOneDocument
for "(anonymous namespace)::ReadOneDocument(...)"), and prints the
instructions collected, the calls of FUNCTION and their quotient.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile


def calls_of(out_file, pattern):
    """Sum of the calls into functions whose name matches pattern."""
    names = {}
    calls = 0
    target = False
    with open(out_file) as f:
        for line in f:
            m = re.match(r"^c?fn=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
            if m:
                if m.group(2) is not None:
                    names[m.group(1)] = m.group(2)
                target = line.startswith("cfn=") and pattern.search(names.get(m.group(1), ""))
                continue
            if target and line.startswith("calls="):
                calls += int(line.split()[0][len("calls="):])
                target = False
    return calls


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program")
    parser.add_argument("benchmark")
    parser.add_argument("function")
    parser.add_argument("--min-time", default="0.05")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        run = subprocess.run(
            ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
             "--toggle-collect=*" + args.function + "*", args.program,
             "--benchmark_filter=" + args.benchmark, "--benchmark_min_time=" + args.min_time],
            capture_output=True, text=True)
        if run.returncode != 0:
            sys.stderr.write(run.stderr)
            return 1
        m = re.search(r"Collected : (\d+)", run.stderr)
        if not m:
            sys.stderr.write("no instruction count in callgrind's report\n")
            return 1
        instructions = int(m.group(1))
        calls = calls_of(out, re.compile(re.escape(args.function)))
    if calls == 0:
        sys.stderr.write("%s was never called\n" % args.function)
        return 1
    print("%s %s: %d instructions / %d calls = %.0f per call"
          % (args.benchmark, args.function, instructions, calls, instructions / calls))
    return 0


if __name__ == "__main__":
    sys.exit(main())
