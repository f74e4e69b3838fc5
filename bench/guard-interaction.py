#!/usr/bin/env python3
"""The regression guard of the interaction figures: an earlier commit against
the current build, run alternately on one machine in one sitting.

    bench/guard-interaction.py COMMIT [--build BUILD_DIR] [--rounds N] [--jobs J]
                                      [--scratch DIR] [--only WORD]

COMMIT is built in a scratch worktree of its own (DIR/<commit>, default DIR:
guard/ in the build folder) with a build folder of its own inside it
(DIR/<commit>/build, where `make build` puts it, so that the shared compiler
cache serves it); the current build (default: build/ next to bench/) is
brought up to date. Then,
for N rounds (default 5), each side runs in turn, the order swapped every
round so that both see the same load:

  - the interaction benchmarks of glyphex_bench: the canvas's scroll, zoom and
    drag-move frames, the window's zoom step, the selection switch at 200
    layers (with and without the layers panel), opening a document of 200
    layers, and the pen tool's drag steps; and
  - start-up to first paint: the program opening a document of 30 styled
    text layers, timed from outside by gx_first_paint (from the current
    build, for both sides) on the same private X server.

Each figure is the median of its rounds; a line per benchmark ends with its
"ratio now/then" (below 1: faster now). A benchmark only one side has is
listed as missing. Everything runs on a private X server (xvfb-run), as
`make bench` does; the logs of every run stay in DIR/logs.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# (label, benchmark name as glyphex_bench lists it) in the order printed.
BENCHMARKS = [
    ("canvas scroll step", "BM_CanvasFrame_ScrollStep/real_time"),
    ("canvas zoom step", "BM_CanvasFrame_ZoomStep/real_time"),
    ("canvas drag-move step", "BM_CanvasFrame_DragMoveStep/real_time"),
    ("window zoom step", "zoomStep/200/manual_time"),
    ("selection switch", "switchSelection/200"),
    ("selection switch, layers panel", "switchSelectionWithLayersPanel/200"),
    ("document open", "BM_DocumentOpen/layers:200/previews:0/real_time"),
    ("pen step, one point", "BM_PenToolMoveOnePoint"),
    ("pen step, sub-path", "BM_PenToolMoveSubPath"),
]
STARTUP = "start-up to first paint"
TARGETS = ["glyphex", "glyphex_bench"]
TOOLS = ["gx_first_paint", "gx_startup_document"]


def fail(message):
    sys.stderr.write("guard-interaction: %s\n" % message)
    sys.exit(1)


def run(command, **kwargs):
    return subprocess.run(command, check=True, **kwargs)


def build_environment(source):
    """The compiler cache as the Makefile sets it up: shared, paths hashed
    relative to the checkout."""
    env = dict(os.environ)
    env.setdefault("CCACHE_DIR", os.path.join(os.path.expanduser("~"), ".cache", "ccache"))
    env["CCACHE_BASEDIR"] = source
    env["CCACHE_SLOPPINESS"] = "pch_defines,time_macros,include_file_mtime,include_file_ctime"
    env.setdefault("CCACHE_MAXSIZE", "5G")
    return env


def build(source, folder, targets, jobs, log):
    env = build_environment(source)
    with open(log, "w") as out:
        if not os.path.exists(os.path.join(folder, "build.ninja")):
            run(["cmake", "-S", source, "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                env=env, stdout=out, stderr=subprocess.STDOUT)
        run(["cmake", "--build", folder, "-j", str(jobs), "--target"] + targets,
            env=env, stdout=out, stderr=subprocess.STDOUT)


def scratch_worktree(commit, place):
    """A detached worktree of the commit; made once, reused after."""
    source = place
    if not os.path.isdir(source):
        os.makedirs(os.path.dirname(place), exist_ok=True)
        run(["git", "-C", ROOT, "worktree", "add", "--detach", source, commit],
            stdout=subprocess.DEVNULL)
    head = subprocess.run(["git", "-C", source, "rev-parse", "HEAD"], check=True,
                          capture_output=True, text=True).stdout.strip()
    if head != commit:
        fail("%s holds %s, not %s; remove it (git worktree remove %s)" % (source, head, commit, source))
    return source


def listed(bench):
    names = subprocess.run([bench, "--benchmark_list_tests=true"], check=True, capture_output=True,
                           text=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout.split()
    return set(names)


def filter_for(names):
    """A filter that picks exactly these benchmarks: each name without the
    suffixes the library adds for its time options."""
    stems = []
    for name in sorted(names):
        stem = name
        for suffix in ("/real_time", "/manual_time", "/process_time"):
            stem = stem.split(suffix)[0]
        stems.append(re.escape(stem))
    return "^(%s)(/|$)" % "|".join(stems)


def run_benchmarks(bench, names, out, log):
    with open(log, "a") as errors:
        run([bench, "--benchmark_filter=" + filter_for(names), "--benchmark_out=" + out,
             "--benchmark_out_format=json"], stdout=subprocess.DEVNULL, stderr=errors)
    with open(out) as f:
        report = json.load(f)
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    times = {}
    for entry in report["benchmarks"]:
        if entry.get("run_type", "iteration") != "iteration" or entry.get("error_occurred"):
            continue
        if entry["name"] in names:
            times[entry["name"]] = entry["real_time"] * scale[entry.get("time_unit", "ns")]
    return times


def first_paint(program, document, tool, home, log):
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": os.path.join(home, "run"),
    })
    env.pop("QT_QPA_PLATFORM", None)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    with open(log, "a") as errors:
        result = subprocess.run([tool, "--", program, document], env=env, capture_output=True, text=True)
        errors.write(result.stderr)
    if result.returncode != 0:
        fail("%s gave no first paint (see %s)" % (program, log))
    figures = dict(line.split() for line in result.stdout.splitlines() if line.strip())
    return float(figures["first-paint"]) * 1e3


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("commit")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    parser.add_argument("--scratch")
    parser.add_argument("--only", help="only the benchmarks whose label or name holds this word")
    args = parser.parse_args()
    if args.rounds < 1:
        fail("at least one round")

    # A private X server for everything, as `make bench` has.
    if os.environ.get("GLYPHEX_GUARD_XVFB") != "1":
        if not shutil.which("xvfb-run"):
            fail("xvfb-run not found (Debian package xvfb)")
        env = dict(os.environ, GLYPHEX_GUARD_XVFB="1")
        os.execvpe("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", sys.executable,
                                os.path.abspath(__file__)] + sys.argv[1:], env)

    now_build = os.path.abspath(args.build)
    scratch = os.path.abspath(args.scratch or os.path.join(now_build, "guard"))
    logs = os.path.join(scratch, "logs")
    os.makedirs(logs, exist_ok=True)
    resolved = subprocess.run(["git", "-C", ROOT, "rev-parse", "--verify", args.commit + "^{commit}"],
                              capture_output=True, text=True)
    if resolved.returncode != 0:
        fail("no commit %s" % args.commit)
    commit = resolved.stdout.strip()
    place = os.path.join(scratch, commit[:12])
    then_build = os.path.join(place, "build")

    print("building now (%s) and then (%s) ..." % (now_build, commit[:12]), flush=True)
    build(ROOT, now_build, TARGETS + TOOLS, args.jobs, os.path.join(logs, "build-now.log"))
    source = scratch_worktree(commit, place)
    try:
        build(source, then_build, TARGETS, args.jobs, os.path.join(logs, "build-then.log"))
    except subprocess.CalledProcessError:
        fail("the earlier commit did not build (see %s)" % os.path.join(logs, "build-then.log"))

    sides = {
        "now": {"bench": os.path.join(now_build, "bench", "glyphex_bench"),
                "program": os.path.join(now_build, "Sources", "glyphex")},
        "then": {"bench": os.path.join(then_build, "bench", "glyphex_bench"),
                 "program": os.path.join(then_build, "Sources", "glyphex")},
    }
    wanted = [(label, name) for label, name in BENCHMARKS
              if not args.only or args.only in label or args.only in name]
    missing = []
    for side in sides.values():
        side["names"] = listed(side["bench"])
    common = [name for _, name in wanted if all(name in side["names"] for side in sides.values())]
    for label, name in wanted:
        if name not in common:
            missing.append((label, name))
    with_startup = not args.only or args.only in STARTUP

    tool = os.path.join(now_build, "bench", "gx_first_paint")
    documents = tempfile.mkdtemp(prefix="guard-", dir=scratch)
    document = os.path.join(documents, "Thirty styled layers.gyx4")
    if with_startup:
        run([os.path.join(now_build, "bench", "gx_startup_document"), document,
             os.path.join(documents, "thirty.svg")], stdout=subprocess.DEVNULL)

    results = {side: {} for side in sides}
    for round_index in range(args.rounds):
        order = ["then", "now"] if round_index % 2 == 0 else ["now", "then"]
        for name in order:
            side = sides[name]
            log = os.path.join(logs, "%s.log" % name)
            if with_startup:
                home = os.path.join(scratch, "home-" + name)
                if round_index == 0:
                    # The first launch of a fresh home writes its settings and
                    # font caches: not timed.
                    first_paint(side["program"], document, tool, home, log)
                results[name].setdefault(STARTUP, []).append(
                    first_paint(side["program"], document, tool, home, log))
            if common:
                out = os.path.join(logs, "%s-round%d.json" % (name, round_index + 1))
                for bench_name, ms in run_benchmarks(side["bench"], common, out, log).items():
                    results[name].setdefault(bench_name, []).append(ms)
        print("round %d of %d done" % (round_index + 1, args.rounds), flush=True)

    print("\n%s (now) against %s (then), %d rounds, medians:" % (
        subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"], capture_output=True,
                       text=True).stdout.strip() or "current build", commit[:12], args.rounds))
    rows = [(label, name) for label, name in wanted if name in common]
    if with_startup:
        rows.append((STARTUP, STARTUP))
    for label, name in rows:
        now_times = results["now"].get(name, [])
        then_times = results["then"].get(name, [])
        if not now_times or not then_times:
            missing.append((label, name))
            continue
        now_ms = statistics.median(now_times)
        then_ms = statistics.median(then_times)
        print("  %-34s now %9.3f ms  then %9.3f ms  ratio now/then: %.3f" % (
            label, now_ms, then_ms, now_ms / then_ms))
    for label, name in missing:
        print("  %-34s missing on one side (%s)" % (label, name))
    shutil.rmtree(documents, ignore_errors=True)
    print("scratch worktree %s (git worktree remove --force it when done)" % place)


if __name__ == "__main__":
    main()
