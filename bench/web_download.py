#!/usr/bin/env python3
"""The whole download in virtual time, the web build's fwx run by node against the native fwx:
wall and CPU time of each, over runs that take turns, and the ratio of the medians (the goal is
at most 2). node's own start (an empty script) is measured too: it is part of every run of
the module under node, and of none in a page, whose worker is started once.

    bench/web_download.py [--runs N] [--build DIR]
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import time


def timed(command, environment):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(command, env=environment, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, check=False)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if done.returncode not in (0, 3):
        sys.exit(f"web_download: {command[0]} ended {done.returncode}")
    return wall, cpu


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    environment = {k: v for k, v in os.environ.items() if not k.startswith("FWX_")}
    environment["FWX_COM2"] = "sim:fast"
    node = "node"
    native = os.path.join(build, "fwx")
    web = os.path.join(build, "web", "fwx-node.js")
    programs = {
        "native": [native, "/p"],
        "web (node)": [node, web, "/p"],
        "native /?": [native, "/?"],
        "web /?": [node, web, "/?"],
        "node alone": [node, "-e", ""],
    }
    results = {name: [] for name in programs}
    for _ in range(options.runs):
        for name, command in programs.items():
            results[name].append(timed(command, environment))
    print(f"whole download in virtual time, the as-built payload, {options.runs} runs each "
          "(median, min)")
    for name, runs in results.items():
        walls = [w for w, _ in runs]
        cpus = [c for _, c in runs]
        print(f"  {name:11} wall {statistics.median(walls) * 1000:7.1f} ms "
              f"(min {min(walls) * 1000:6.1f})   cpu {statistics.median(cpus) * 1000:7.1f} ms")
    median = {name: statistics.median(w for w, _ in runs) for name, runs in results.items()}
    print(f"  web / native, whole runs: {median['web (node)'] / median['native']:.2f}")
    # The download itself: a run less one that ends at once (/?), which starts the same way
    # (node, the module's compilation and instantiation; the executable's start).
    download = {kind: median[name] - median[f"{kind} /?"] for kind, name in
                (("native", "native"), ("web", "web (node)"))}
    print(f"  the download alone (a run less a /? run): native {download['native'] * 1000:.1f} ms,"
          f" web {download['web'] * 1000:.1f} ms, web / native "
          f"{download['web'] / download['native']:.2f} (goal at most 2)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
