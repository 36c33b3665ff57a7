#!/usr/bin/env python3
"""Instructions per call of one function of a benchmark program, counted by
valgrind's callgrind: a figure that a busy machine does not disturb.

  bench/instructions_per_call.py PROGRAM BENCHMARK FUNCTION [--min-time S]

runs PROGRAM --benchmark_filter=BENCHMARK under callgrind, collecting only
inside FUNCTION (a name or glob callgrind matches, such as ReadOneDocument
for "(anonymous namespace)::ReadOneDocument(...)"), twice: for the minimum
time given and for four times as long. It prints the instructions and calls
of each run and the instructions per call between them (the difference of
the instructions over that of the calls), so that what the first calls
cost once (buffers sized, tables made) does not count, however many calls
the busy machine allows.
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


def run_once(args, min_time):
    """Instructions collected and calls of the function; None on failure."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        run = subprocess.run(
            ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
             "--toggle-collect=*" + args.function + "*", args.program,
             "--benchmark_filter=" + args.benchmark, "--benchmark_min_time=" + min_time],
            capture_output=True, text=True)
        if run.returncode != 0:
            sys.stderr.write(run.stderr)
            return None
        m = re.search(r"Collected : (\d+)", run.stderr)
        if not m:
            sys.stderr.write("no instruction count in callgrind's report\n")
            return None
        return int(m.group(1)), calls_of(out, re.compile(re.escape(args.function)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program")
    parser.add_argument("benchmark")
    parser.add_argument("function")
    parser.add_argument("--min-time", default="0.05")
    args = parser.parse_args()
    short = run_once(args, args.min_time)
    long = run_once(args, str(4 * float(args.min_time)))
    if short is None or long is None:
        return 1
    if short[1] == 0 or long[1] <= short[1]:
        sys.stderr.write("%s was not called more in the longer run\n" % args.function)
        return 1
    per_call = (long[0] - short[0]) / (long[1] - short[1])
    print("%s %s: %d instructions / %d calls, %d / %d: %.0f per call"
          % (args.benchmark, args.function, short[0], short[1], long[0], long[1], per_call))
    return 0


if __name__ == "__main__":
    sys.exit(main())
