#!/usr/bin/python3
"""Pictures of runs from their --trace files (matplotlib; Debian:
python3-matplotlib).

  bench/plot.py cost TRACE.csv... -o cost.png [--clock cpu|wall] [--label NAME]...
                [--limit S] [--reference COST] [--log-time] [--log-cost]
      the cost over time of one or several runs, one step line each (the
      cost holds until the next improvement) on to the end of its run, with
      a marker per improvement whose shape and colour say which engine found
      it (search, z3, cbc, cdcl, pb; any other name gets a marker of its
      own), and the reference cost, when given, as a dashed line. The end
      of a run is in TRACE.end, which bench/quality.py --traces writes
      beside each trace; for a trace without one, --limit (the run's limit)
      stands for it, and without that the line stops at the last
      improvement, which it says.

  bench/plot.py profile --instances DIR [--instances DIR] --traces DIR [--traces DIR]...
                [--limit 30] -o profile.png [--clock cpu|wall] [--label NAME]...
      the score over time of benchmark runs (bench/quality.py --traces DIR,
      once per instance folder): at every moment, the mean over the
      instances of every --instances folder that have a reference cost of
      the anytime score of the best cost so far (0 before the first, and
      throughout for an instance without a trace), as bench/quality.py
      defines it. One line per traces folder, each over the same instances.

Times are processor seconds of the run by default (what --time limits);
--clock wall uses the wall clock.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
try:
    import matplotlib
except ImportError:
    sys.path.insert(0, os.path.join(HERE, "..", "python"))
    from debian_python import DEBIAN_PYTHON, missing_message
    sys.exit(missing_message("bench/plot.py", "matplotlib", "python3-matplotlib",
                             "run it as %s bench/plot.py" % DEBIAN_PYTHON))

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.ticker  # noqa: E402

sys.path.insert(0, HERE)
import quality  # noqa: E402

# Every engine whose finds a trace names, in the legend's order: a marker
# shape and colour each. No line is drawn in any of these colours.
ENGINE_MARKERS = [("search", "o", "tab:blue"), ("z3", "s", "tab:green"),
                  ("cbc", "^", "tab:orange"), ("cdcl", "D", "tab:red"),
                  ("pb", "v", "tab:purple")]
# A name not listed above still gets a marker of its own, from these.
OTHER_MARKERS = [("X", "tab:pink"), ("P", "tab:pink"), ("*", "tab:pink"), ("h", "tab:pink")]
LINE_COLOURS = ["black", "tab:gray", "tab:brown", "tab:olive", "tab:cyan"]
LINE_STYLES = ["-", "--", ":", "-."]
REFERENCE_COLOUR = "darkgoldenrod"


def figure():
    fig, ax = plt.subplots(figsize=(6.4, 3.6), dpi=90)
    ax.grid(True, alpha=0.3)
    return fig, ax


def save(fig, path):
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def engine_markers(engines):
    """{engine: (marker, colour)} for the engines named, known or not."""
    known = {name: (marker, colour) for name, marker, colour in ENGINE_MARKERS}
    others = sorted(e for e in engines if e not in known)
    for i, name in enumerate(others):
        known[name] = OTHER_MARKERS[i % len(OTHER_MARKERS)]
    return known


def engine_order(engines):
    """The engines named, the known ones in the legend's order first."""
    known = [name for name, _, _ in ENGINE_MARKERS]
    return [e for e in known if e in engines] + sorted(e for e in engines if e not in known)


def run_end(path, clock, limit):
    """Where the line of the trace at `path` ends: the end of its run (its
    .end file), or else `limit`; None when neither is known."""
    end = quality.read_run_end(path, clock)
    if end is not None:
        return end
    return limit or None


def log_time_ticks(high):
    """Labelled ticks of a logarithmic time axis up to `high` seconds: 0 and
    1, 2, 5 times the powers of ten from 0.1 on."""
    ticks, scale = [0.0], 0.1
    while scale <= high * 1.0001:
        ticks += [m * scale for m in (1, 2, 5) if m * scale <= high * 1.0001]
        scale *= 10
    return ticks


def draw_cost(traces, labels, clock, limit=0, reference=None, log_time=False, log_cost=False,
              title=""):
    """The figure of the cost over time of the traces at `traces`."""
    fig, ax = figure()
    found = {}  # engine: [(seconds, cost)]
    right = limit
    for i, (path, label) in enumerate(zip(traces, labels)):
        rows = quality.read_trace(path, clock)
        if not rows:
            print("%s: no improvement: nothing to draw" % path, file=sys.stderr)
            continue
        times = [t for t, _, _ in rows]
        costs = [c for _, c, _ in rows]
        end = run_end(path, clock, limit)
        if end is None:
            print("%s: the end of the run is unknown (no %s, no --limit): its line stops at the "
                  "last improvement" % (path, os.path.basename(quality.end_name(path))),
                  file=sys.stderr)
            end = times[-1]
        end = max(end, times[-1])
        right = max(right, end)
        ax.step(times + [end], costs + [costs[-1]], where="post", label=label,
                color=LINE_COLOURS[i % len(LINE_COLOURS)],
                linestyle=LINE_STYLES[i // len(LINE_COLOURS) % len(LINE_STYLES)])
        for t, c, e in rows:
            found.setdefault(e, []).append((t, c))
    markers = engine_markers(found)
    for engine in engine_order(found):
        marker, colour = markers[engine]
        ax.scatter(*zip(*found[engine]), s=20, marker=marker, color=colour, zorder=3,
                   label="found by " + engine)
    if reference is not None:
        ax.axhline(reference, color=REFERENCE_COLOUR, linestyle="--", linewidth=1,
                   label="reference %d" % reference)
    if ax.get_legend_handles_labels()[0]:
        ax.legend(fontsize="small")
    if log_time:
        ax.set_xscale("symlog", linthresh=0.1)
        ax.xaxis.set_major_locator(matplotlib.ticker.FixedLocator(log_time_ticks(right)))
        ax.xaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(lambda t, _: "%g" % t))
        ax.xaxis.set_minor_locator(matplotlib.ticker.NullLocator())
    if log_cost:
        ax.set_yscale("symlog", linthresh=1)
    ax.set_xlim(0, right * 1.02 if right > 0 else 1)
    ax.set_xlabel("%s seconds" % ("processor" if clock == "cpu" else "wall"))
    ax.set_ylabel("cost")
    ax.set_title(title or "cost over time")
    return fig


def plot_cost(args):
    labels = args.label or [os.path.basename(p)[:-4] for p in args.traces]
    save(draw_cost(args.traces, labels, args.clock, args.limit, args.reference, args.log_time,
                   args.log_cost, args.title), args.output)


def score_at(rows, t, best, offset):
    """Score of the best cost at time t of a trace (0 before its first row)."""
    cost = None
    for seconds, c, _ in rows:
        if seconds > t:
            break
        cost = c
    return 0.0 if cost is None else quality.score(cost, best, offset)


def profile(instance_dirs, traces_dir, clock, grid):
    """The mean score over the scored instances at every time of `grid`,
    the number of them, and how many had no trace (counted with 0)."""
    curves = []
    missing = 0
    for directory in instance_dirs:
        refs = quality.reference_costs(directory)
        for rel, (best, _) in sorted(refs.items()):
            trace = os.path.join(traces_dir, quality.trace_name(directory, rel))
            rows = []
            if os.path.exists(trace):
                rows = quality.read_trace(trace, clock)
            else:
                missing += 1
            offset = quality.objective_offset(os.path.join(directory, rel))
            curves.append([score_at(rows, t, best, offset) for t in grid])
    if not curves:
        return [0.0 for _ in grid], 0, missing
    mean = [sum(c[i] for c in curves) / len(curves) for i in range(len(grid))]
    return mean, len(curves), missing


def plot_profile(args):
    fig, ax = figure()
    steps = 400
    grid = [args.limit * i / steps for i in range(steps + 1)]
    labels = args.label or [os.path.basename(os.path.normpath(d)) for d in args.traces]
    for traces_dir, label in zip(args.traces, labels):
        mean, count, missing = profile(args.instances, traces_dir, args.clock, grid)
        if missing:
            print("%s: %d of the %d scored instances have no trace; they count 0"
                  % (traces_dir, missing, count), file=sys.stderr)
        ax.plot(grid, mean, label="%s (%d instances)" % (label, count))
        print("%s: mean score %.3f at %g s" % (label, mean[-1], grid[-1]))
    ax.set_ylim(0, 1.02)
    ax.set_xlim(0, args.limit)
    ax.set_xlabel("%s seconds" % ("processor" if args.clock == "cpu" else "wall"))
    ax.set_ylabel("mean anytime score")
    ax.set_title(args.title or "score over time")
    ax.legend(fontsize="small", loc="lower right")
    save(fig, args.output)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = ap.add_subparsers(dest="command", required=True)
    cost = sub.add_parser("cost", help="cost over time of trace files")
    cost.add_argument("traces", nargs="+", metavar="TRACE.csv")
    cost.add_argument("--limit", type=float, default=0,
                      help="the runs' limit: the axis reaches it, and a line whose trace "
                      "has no .end file is drawn on to it")
    cost.add_argument("--reference", type=int, help="a reference cost, drawn as a line")
    cost.add_argument("--log-time", action="store_true", help="a logarithmic time axis")
    cost.add_argument("--log-cost", action="store_true",
                      help="a logarithmic cost axis (linear within 1 of 0)")
    prof = sub.add_parser("profile", help="score over time of benchmark runs")
    prof.add_argument("--instances", action="append", required=True,
                      help="instance folder with its README of reference costs")
    prof.add_argument("--traces", action="append", required=True,
                      help="folder of a run's traces (bench/quality.py --traces)")
    prof.add_argument("--limit", type=float, default=30)
    for p in (cost, prof):
        p.add_argument("-o", "--output", required=True, help="the picture (PNG)")
        p.add_argument("--clock", choices=("cpu", "wall"), default="cpu")
        p.add_argument("--label", action="append", help="a legend entry per line, in order")
        p.add_argument("--title", default="")
    args = ap.parse_args()
    if args.command == "cost":
        plot_cost(args)
    else:
        plot_profile(args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
