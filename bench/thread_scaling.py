#!/usr/bin/python3
"""Wall clock of the programs' standard sweeps on one thread and on every
core: each workload runs with JJ_THREADS=1 and with JJ_THREADS unset (all
hardware threads), alternately, `--repeat` times; the table gives the median
wall-clock and CPU seconds of each and their ratio, and every run's data file
and console must be the same bytes (clock stamps aside).

    bench/thread_scaling.py [--bin build] [--repeat 5] [--only NAME]
"""

import argparse
import os
import re
import resource
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]

# name: (program, answers). The first answer is the data file's name.
WORKLOADS = {
    "jj_scatter period doubling (RK4, 2 sweeps, 186 points)":
        ("jj_scatter", "s.dat 4 0.314159265359 1.4 0.05 0 300 64 0.07 0.162 0.001 2"),
    "jj_lyap chaos (RK4, 2 sweeps, 122 points)":
        ("jj_lyap", "l.dat 4 0.3333333 1.5 0.05 0 100 300 0 1.2 0.02 2"),
    "jj_ivnorm Shapiro, random starts (RK4, 251 points)":
        ("jj_ivnorm", "i.dat 2.0 0.8 1.2 0.05 0 1005.3 251.3 0 2.5 0.01 0 1"),
    "jj_ivnorm Shapiro, continuous, 2 sweeps up and down (RK4, 252 points)":
        ("jj_ivnorm", "i.dat 2.0 0.8 1.2 0.05 0 1005.3 251.3 0 2.5 0.02 1 2 1"),
    "jj_ivnorm Shapiro, continuous, 4 sweeps up (Adams IV, 252 points)":
        ("jj_ivnorm", "i.dat 2.0 0.8 1.2 0.05 2 1005.3 251.3 0 2.5 0.04 1 4 0"),
    "jj_iv niobium gap, random starts (RK4, 101 points)":
        ("jj_iv", "v.dat 0.1 1 2 0.1 2.8 200 20 0 0.02 0 1000 200 0 0.2 0.002 0 1 0 0"),
}

STAMP = re.compile(rb"\d\d:\d\d:\d\d|\d\d/\d\d/\d\d")


def run(binary, answers, threads, clock_library):
    env = dict(os.environ)
    env.pop("JJ_THREADS", None)
    # Random starts draw from the calendar second: stopped, so that the
    # runs draw the same starts.
    if clock_library.exists():
        env.update(LD_PRELOAD=str(clock_library), JJ_FIXED_CLOCK="1000000000")
    if threads:
        env["JJ_THREADS"] = str(threads)
    with tempfile.TemporaryDirectory() as scratch:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        done = subprocess.run([binary], input=answers.replace(" ", "\n").encode(), cwd=scratch,
                              env=env, capture_output=True, check=True)
        wall = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        data = (Path(scratch) / answers.split()[0]).read_bytes()
    return wall, cpu, STAMP.sub(b"", done.stdout) + STAMP.sub(b"", data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=str(ROOT / "build"))
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    cores = os.cpu_count()
    print(f"{cores} hardware threads; medians of {args.repeat} runs each\n")
    print(f"| workload | 1 thread (s) | {cores} threads (s) | speed-up | CPU 1 thread (s) "
          f"| CPU {cores} threads (s) |")
    print("|---|---:|---:|---:|---:|---:|")
    failed = False
    for name, (program, answers) in WORKLOADS.items():
        if args.only not in name:
            continue
        binary = os.path.join(args.bin, program)
        one, all_, outputs = [], [], set()
        for _ in range(args.repeat):
            for threads, times in ((1, one), (None, all_)):
                wall, cpu, output = run(binary, answers, threads,
                                        Path(args.bin) / "tests" / "libfixed_clock.so")
                times.append((wall, cpu))
                outputs.add(output)
        if len(outputs) != 1:
            failed = True
            print(f"{name}: the outputs differ between thread counts", file=sys.stderr)
        w1 = statistics.median(t[0] for t in one)
        wn = statistics.median(t[0] for t in all_)
        c1 = statistics.median(t[1] for t in one)
        cn = statistics.median(t[1] for t in all_)
        print(f"| {name} | {w1:.2f} | {wn:.2f} | {w1 / wn:.2f}x | {c1:.2f} | {cn:.2f} |",
              flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
