#!/usr/bin/env python3
"""Turns the JSON of one run of vqcmn_bench into the results of docs/performance.md.

Writes the block between the results markers of docs/performance.md (the
goals with ours, the peer's figure, the ratio and whether the goal is met; the
other side-by-side comparisons; the scaling curves as small tables) and two
charts drawn with gnuplot: performance.png (each goal's ratio against its
limit) and scaling.png (the curves). The rest of performance.md is left as it
is. The table needs only the standard library; without gnuplot the charts are
skipped with a message.

    bench_report.py RESULTS.json [--docs DIR] [--no-charts]
    bench_report.py --check [--ci] [--margin M] RESULTS.json...
    bench_report.py --filter [--ci]

The goals are the table between the goals markers of docs/performance.md.
--check judges one or more runs by them (each goal by its best run) and
exits 1 when one is missed; --filter prints the benchmark filter that runs
the benchmarks of the goals.
"""

import argparse
import json
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

BEGIN = "<!-- results:begin -->"
END = "<!-- results:end -->"

# ---- Goals ------------------------------------------------------------------
# The goals are the table between the goals markers of docs/performance.md,
# one row per goal (see that section for the columns). Every ratio is ours /
# peer time (below 1: ours is faster). A goal holds when the ratio is at most
# its limit. "plus_ns" turns an allowance in nanoseconds into a limit for the
# same run; "counter" checks a counter of our benchmark alone (the peer's is
# shown beside it); "counter_ratio" checks ours / peer of a counter.

GOALS_BEGIN = "<!-- goals:begin -->"
GOALS_END = "<!-- goals:end -->"


def parse_limit(text):
    if "/" in text:
        numerator, denominator = text.split("/", 1)
        return float(numerator) / float(denominator)
    return float(text)


def parse_goal(measure, limit, text):
    words = measure.split()
    if words == ["time"]:
        return {"kind": "time", "limit": parse_limit(limit), "text": text}
    if words == ["time", "+", "ns"]:
        return {"kind": "plus_ns", "allowance": parse_limit(limit), "text": text}
    if len(words) == 2 and words[0] in ("counter", "counter_ratio"):
        return {"kind": words[0], "counter": words[1], "limit": parse_limit(limit), "text": text}
    raise ValueError(f"unknown measure '{measure}'")


def read_goals(document):
    """The goals table as (label, ours, peer, goal, in_ci) tuples."""
    with open(document, encoding="utf-8") as stream:
        text = stream.read()
    if GOALS_BEGIN not in text or GOALS_END not in text:
        sys.exit(f"bench_report: no goals table in {document}")
    block = text.split(GOALS_BEGIN, 1)[1].split(GOALS_END, 1)[0]
    goals = []
    for number, line in enumerate(block.strip().splitlines()):
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if number < 2:  # the heading and the alignment row
            continue
        if len(cells) != 7:
            sys.exit(f"bench_report: goals row with {len(cells)} cells, not 7: {line}")
        label, ours, peer, measure, limit, goal_text, ci = cells
        try:
            goal = parse_goal(measure, limit, goal_text)
        except ValueError as error:
            sys.exit(f"bench_report: goals row '{label}': {error}")
        goals.append((label, ours.strip("`"), peer.strip("`"), goal, ci.lower() == "yes"))
    return goals


LOCK_THREADS = (2, 4, 8, 16)
GOALS = []

# Comparisons without a goal whose peer does not follow from our benchmark's
# name; every other BM_..._Ours with a BM_..._Peer of the same name is found
# by itself. A third field names a counter to compare instead of time.
REPORTED = [
    ("BM_Sync_Uncontended_Ours", "BM_Sync_UncontendedPlainMutex_Peer", None),
] + [
    (f"BM_Sync_Fairness_Ours/{threads}/iterations:2/real_time",
     f"BM_Sync_Fairness_RecursiveMutex/{threads}/iterations:2/real_time", counter)
    for threads in LOCK_THREADS
    for counter in ("switches_per_1000", "wait_p999_us", "wait_max_us")
] + [
    ("BM_ListAppend_NoBlocks_Ours", "BM_ListAppend_StdList_Peer", None),
    ("BM_ListAppend_Blocks_Ours", "BM_ListAppend_StdVector_Peer", None),
    ("BM_ListBytesPerEntry_Ours/type:16913/iterations:3",
     "BM_ListBytesPerEntry_Peer/iterations:3", "bytes_per_entry"),
    ("BM_ListBytesPerEntry_Ours/type:16401/iterations:3",
     "BM_ListBytesPerEntry_Peer/iterations:3", "bytes_per_entry"),
    ("BM_Element_BuildTakeApart_Ours/iterations:5",
     "BM_Element_BuildTakeApart_Peer/iterations:5", "bytes_per_element"),
    ("BM_Trace_LineOffWriteLine_Ours", "BM_Trace_LineOff_Peer", None),
    ("BM_Trace_LineToFile_Ours", "BM_Trace_LineToFile_PeerFprintf", None),
    ("BM_VarChange_BstrToR8_Ours", "BM_VarChange_BstrToR8Strtod_Peer", None),
]

SCALING_PREFIX = "BM_Scaling_"

# ---- Reading the results ---------------------------------------------------------


class Run:
    """The median over the repetitions of one benchmark."""

    def __init__(self, name, records):
        self.name = name
        self.error = next((r.get("error_message", "error") for r in records
                           if r.get("error_occurred")), None)
        good = [r for r in records if not r.get("error_occurred")]
        self.repetitions = len(good)
        # Registration order; the file's order is shuffled by interleaving.
        self.order = (records[0].get("family_index", 0),
                      records[0].get("per_family_instance_index", 0))
        real = "/real_time" in name
        self.ns = median([to_ns(r["real_time" if real else "cpu_time"], r["time_unit"])
                          for r in good])
        self.rate = median([r["items_per_second"] for r in good if "items_per_second" in r])
        self.counters = {}
        for key in {k for r in good for k in r if k not in STANDARD_FIELDS}:
            values = [r[key] for r in good if isinstance(r.get(key), (int, float))]
            if values:
                self.counters[key] = median(values)


STANDARD_FIELDS = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type",
    "repetitions", "repetition_index", "threads", "iterations", "real_time", "cpu_time",
    "time_unit", "items_per_second", "bytes_per_second", "aggregate_name", "aggregate_unit",
    "error_occurred", "error_message", "label",
}

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def to_ns(value, unit):
    return value * UNIT_NS[unit]


def median(values):
    return statistics.median(values) if values else None


def load_runs(path):
    with open(path, encoding="utf-8") as stream:
        data = json.load(stream)
    iterations, medians = {}, {}
    for record in data.get("benchmarks", []):
        name = record.get("run_name", record["name"])
        if record.get("run_type") == "aggregate":
            if record.get("aggregate_name") == "median":
                medians.setdefault(name, []).append(record)
        else:
            iterations.setdefault(name, []).append(record)
    # Runs written with only their aggregates fall back to the median record.
    for name, records in medians.items():
        iterations.setdefault(name, records)
    return data.get("context", {}), {name: Run(name, recs) for name, recs in iterations.items()}


# ---- Comparisons -------------------------------------------------------------------


class Row:
    def __init__(self, label, ours, peer, goal=None, counter=None):
        self.label, self.ours, self.peer, self.goal = label, ours, peer, goal
        self.counter = counter or (goal or {}).get("counter")
        self.value = self.limit = self.met = None
        self.missing = None
        if ours is None or peer is None:
            self.missing = "not run"
        elif ours.error or peer.error:
            self.missing = "failed: " + (ours.error or peer.error)
        else:
            self.evaluate()

    def figure(self, run):
        if self.counter:
            return run.counters.get(self.counter)
        return run.ns

    def evaluate(self):
        ours, peer = self.figure(self.ours), self.figure(self.peer)
        if ours is None or peer is None or (peer == 0 and not self.counter_only()):
            self.missing = "no figure"
            return
        kind = (self.goal or {}).get("kind")
        self.value = ours if self.counter_only() else ours / peer
        if kind == "time":
            self.limit = self.goal["limit"]
        elif kind == "plus_ns":
            self.limit = (peer + self.goal["allowance"]) / peer
        elif kind in ("counter", "counter_ratio"):
            self.limit = self.goal["limit"]
        if self.limit is not None:
            self.met = self.value <= self.limit

    def counter_only(self):
        return (self.goal or {}).get("kind") == "counter"


def build_goal_rows(runs):
    return [Row(label, runs.get(ours), runs.get(peer), goal)
            for label, ours, peer, goal, _ in GOALS]


def short_name(name):
    return re.sub(r"^BM_|_Ours|/iterations:\d+|/real_time", "", name)


def log_tics(low, high):
    """Powers of two from low to high, as gnuplot's tic list."""
    tics = [2.0 ** e for e in range(math.floor(math.log2(low)), math.ceil(math.log2(high)) + 1)]
    return "(" + ", ".join(f'"{significant(t)}" {t:.6g}' for t in tics) + ")"


def build_reported_rows(runs):
    """Every pair of the run that no goal row holds, in the program's order."""
    taken = {(g[1], g[2]) for g in GOALS if g[3]["kind"] != "counter"}
    pairs = [(o, p, c) for o, p, c in REPORTED]
    for name in runs:
        if "_Ours" in name and not name.startswith(SCALING_PREFIX):
            peer = name.replace("_Ours", "_Peer")
            if peer in runs:
                pairs.append((name, peer, None))
    pairs.sort(key=lambda pair: runs[pair[0]].order if pair[0] in runs else (1 << 30, 0))
    rows, seen = [], set()
    for ours, peer, counter in pairs:
        if (ours, peer) in taken or (ours, peer, counter) in seen:
            continue
        if ours not in runs or peer not in runs:
            continue
        seen.add((ours, peer, counter))
        label = f"`{short_name(ours)}`"
        if peer != ours.replace("_Ours", "_Peer"):
            label += f" vs `{short_name(peer)}`"
        if counter:
            label += f", {counter.replace('_', ' ')}"
        rows.append(Row(label, runs[ours], runs[peer], counter=counter))
    return rows


# ---- Formatting -----------------------------------------------------------------


def significant(value, digits=3):
    if value == 0:
        return "0"
    places = max(0, digits - 1 - int(math.floor(math.log10(abs(value)))))
    return f"{value:,.{places}f}"


def format_time(ns):
    for unit, size in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= size:
            return f"{significant(ns / size)} {unit}"
    return f"{significant(ns)} ns"


def format_rate(per_second):
    for unit, size in (("G/s", 1e9), ("M/s", 1e6), ("k/s", 1e3)):
        if per_second >= size:
            return f"{significant(per_second / size)} {unit}"
    return f"{significant(per_second)} /s"


def format_figure(row, run):
    if row.counter:
        value = run.counters.get(row.counter)
        return "—" if value is None else significant(value)
    text = format_time(run.ns)
    if run.rate is not None and run.ns >= 1000:
        text += f" ({format_rate(run.rate)})"
    return text


def goal_text(goal, row):
    if goal["kind"] == "counter":
        return f"{goal['text']} (≤ {significant(goal['limit'])})"
    if row.limit is None:
        return goal["text"]
    return f"{goal['text']} (≤ {significant(row.limit)})"


def table_line(cells):
    return "| " + " | ".join(cells) + " |"


def goal_table(rows):
    lines = [table_line(["Case", "Ours", "Peer", "Ratio", "Goal", "Met"]),
             table_line(["---"] * 3 + ["---:", "---", "---"])]
    for row in rows:
        if row.missing:
            lines.append(table_line([row.label, "—", "—", "—", row.goal["text"], row.missing]))
            continue
        lines.append(table_line([
            row.label, format_figure(row, row.ours), format_figure(row, row.peer),
            significant(row.value), goal_text(row.goal, row),
            "**yes**" if row.met else "**no**"]))
    return lines


def reported_table(rows):
    lines = [table_line(["Case", "Ours", "Peer", "Ratio"]),
             table_line(["---", "---", "---", "---:"])]
    for row in rows:
        if row.missing:
            continue
        lines.append(table_line([row.label, format_figure(row, row.ours),
                                 format_figure(row, row.peer), significant(row.value)]))
    return lines


# ---- Scaling curves ----------------------------------------------------------------


def argument(name, key):
    found = re.search(rf"/{key}:(\d+)", name)
    return int(found.group(1)) if found else None


def curve(runs, family, key, measure="ns", where=None):
    """(x, figure) of every run of a family, sorted by x."""
    points = []
    for name, run in runs.items():
        if not name.startswith(family + "/") or run.error:
            continue
        x = argument(name, key)
        if x is None or (where and not where(name, x)):
            continue
        value = run.ns if measure == "ns" else run.rate
        if value is not None:
            points.append((x, value))
    return sorted(points)


def scaling_curves(runs):
    """Name: (title, x label, y label, x log, y log, {series: points})."""
    chains = lambda name, x: argument(name, "chains")
    curves = {
        "map": ("Number-keyed findKey (hits)", "entries", "ns per lookup", True, True, {
            "ours, 17 chains": curve(runs, "BM_Scaling_MapFind_Ours", "entries",
                                     where=lambda n, x: chains(n, x) == 17),
            "ours, entries/4 chains": curve(runs, "BM_Scaling_MapFind_Ours", "entries",
                                            where=lambda n, x: chains(n, x) == x // 4),
            "std::unordered_map": curve(runs, "BM_Scaling_MapFind_Peer", "entries"),
        }),
        "depth": ("findLeaf, 17 children per level", "depth", "ns per lookup", False, False, {
            "ours": curve(runs, "BM_Scaling_FindLeafDepth_Ours", "depth"),
            "nested std::unordered_map": curve(runs, "BM_Scaling_FindLeafDepth_Peer", "depth"),
        }),
        "children": ("findLeaf, depth 3", "children per level", "ns per lookup", True, True, {
            "ours, 17 chains": curve(runs, "BM_Scaling_FindLeafChildren_Ours", "children"),
            "ours, growing maps": curve(runs, "BM_Scaling_FindLeafChildrenGrowing_Ours",
                                        "children"),
            "nested std::unordered_map": curve(runs, "BM_Scaling_FindLeafChildren_Peer",
                                               "children"),
        }),
        "growing": ("findKey in a growing map (hits)", "entries", "ns per lookup", True, True, {
            "ours, number keys": curve(runs, "BM_Scaling_GrowingNumberFind_Ours", "entries"),
            "std::unordered_map, numbers": curve(runs, "BM_Scaling_GrowingNumberFind_Peer",
                                                 "entries"),
            "ours, text keys": curve(runs, "BM_Scaling_GrowingTextFind_Ours", "entries"),
            "std::unordered_map, std::string": curve(runs, "BM_Scaling_GrowingTextFind_Peer",
                                                     "entries"),
        }),
        "trace": ("Trace lines to one file, flush per line", "writer threads", "lines per second",
                  False, False, {
                      "ours": curve(runs, "BM_Scaling_TraceThreads_Ours/real_time", "threads",
                                    "rate"),
                      "spdlog": curve(runs, "BM_Scaling_TraceThreads_Peer/real_time", "threads",
                                      "rate"),
                  }),
        "sync": ("One counter under one lock", "threads", "acquisitions per second", False, True,
                 {
                     "VQCmnSync": curve(runs, "BM_Scaling_SyncThreads_Ours/real_time", "threads",
                                        "rate"),
                     "std::recursive_mutex": curve(runs, "BM_Scaling_SyncThreads_Peer/real_time",
                                                   "threads", "rate"),
                 }),
    }
    return {key: value for key, value in curves.items()
            if any(points for points in value[5].values())}


def scaling_table(title, x_label, y_label, series):
    names = list(series)
    xs = sorted({x for points in series.values() for x, _ in points})
    rate = "second" in y_label
    lines = [f"{title} ({y_label}):", "",
             table_line([x_label] + names), table_line(["---:"] * (len(names) + 1))]
    for x in xs:
        cells = [f"{x:,}"]
        for name in names:
            value = dict(series[name]).get(x)
            cells.append("—" if value is None else
                         (format_rate(value) if rate else format_time(value)))
        lines.append(table_line(cells))
    return lines + [""]


# ---- Charts ----------------------------------------------------------------------


def gnuplot_text(text):
    return text.replace("`", "").replace('"', "'")


def run_gnuplot(script_for, data_files):
    """Writes each series to a file and feeds gnuplot script_for(paths)."""
    with tempfile.TemporaryDirectory() as folder:
        paths = {}
        for key, lines in data_files.items():
            paths[key] = os.path.join(folder, key + ".dat")
            with open(paths[key], "w", encoding="utf-8") as stream:
                stream.write("\n".join(lines) + "\n")
        subprocess.run(["gnuplot"], input=script_for(paths), text=True, check=True)


def goal_chart(rows, output):
    shown = [row for row in rows if row.value is not None and row.limit is not None]
    if not shown:
        return
    data = []
    for index, row in enumerate(reversed(shown)):
        colour = "0x2e8b57" if row.met else "0xcc3333"
        data.append(f'{index} {row.value:.6g} {row.limit:.6g} {colour} "{gnuplot_text(row.label)}"')
    low = min(min(r.value, r.limit) for r in shown) / 2.5
    high = max(max(r.value, r.limit) for r in shown) * 2.5
    # Each bar runs from parity (1) to the ratio; the black mark is the limit.
    return run_gnuplot(lambda paths: f"""
set terminal pngcairo size 1400,{160 + 42 * len(shown)} font "Sans,10" noenhanced
set output "{output}"
set title "Ratio ours / peer (bars) against the goal's limit (black marks); green met, red missed"
set logscale x
set xrange [{low:.4g}:{high:.4g}]
set xtics {log_tics(low, high)}
set yrange [-0.7:{len(shown) - 0.3}]
set lmargin 80
set grid xtics
set xlabel "ratio (below 1: ours faster; for shares: largest / smallest)"
set key off
plot "{paths['goals']}" using (sqrt($2)):1:($2 < 1 ? $2 : 1):($2 < 1 ? 1 : $2):($1 - 0.35):($1 + 0.35):4:ytic(5) with boxxyerror fill solid 0.8 lc rgb variable, \\
     "{paths['goals']}" using 3:($1 - 0.45):(0):(0.9) with vectors nohead lw 3 lc rgb "black", \\
     "{paths['goals']}" using ($2 >= 1 ? $2 * 1.05 : 1/0):1:(sprintf("%.3g", $2)) with labels left, \\
     "{paths['goals']}" using ($2 < 1 ? $2 / 1.05 : 1/0):1:(sprintf("%.3g", $2)) with labels right
""", {"goals": data})


def scaling_chart(curves, output):
    if not curves:
        return
    data, panels = {}, []
    for key, (title, x_label, y_label, x_log, y_log, series) in curves.items():
        lines = []
        for number, (name, points) in enumerate(series.items()):
            if points:
                data[f"{key}{number}"] = [f"{x} {y:.6g}" for x, y in points]
                lines.append((f"{key}{number}", gnuplot_text(name)))
        panels.append((title, x_label, y_label, x_log, y_log, lines))

    def script_for(paths):
        rows = (len(panels) + 2) // 3
        commands = [f'set terminal pngcairo size 1500,{450 * rows} font "Sans,10" noenhanced',
                    f'set output "{output}"', f"set multiplot layout {rows},3", "set grid",
                    "set key top left"]
        for title, x_label, y_label, x_log, y_log, lines in panels:
            commands += [f'set title "{gnuplot_text(title)}"', f'set xlabel "{x_label}"',
                         f'set ylabel "{y_label}"',
                         "set logscale x" if x_log else "unset logscale x",
                         "set logscale y" if y_log else "unset logscale y",
                         "set yrange [*:*]" if y_log else "set yrange [0:*]"]
            commands.append("plot " + ", ".join(
                f'"{paths[file_key]}" using 1:2 with linespoints lw 2 pt 7 title "{name}"'
                for file_key, name in lines))
        return "\n".join(commands + ["unset multiplot", ""])

    run_gnuplot(script_for, data)


# ---- The document ------------------------------------------------------------------


def results_block(context, goal_rows, reported_rows, curves):
    repetitions = max((r.ours.repetitions for r in goal_rows if r.ours), default=0)
    load = context.get("load_avg") or []
    met = sum(1 for r in goal_rows if r.met)
    judged = sum(1 for r in goal_rows if r.met is not None)
    lines = [
        BEGIN,
        "## Results at a glance",
        "",
        "Written by `scripts/bench_report.py` from one run of `cmake --workflow --preset bench`"
        " (or `scripts/bench.sh` on a fresh clone); do not edit by hand."
        f" Run of {context.get('date', '?')[:16].replace('T', ' ')}, {context.get('num_cpus', '?')}"
        f" CPUs, load {significant(load[0]) if load else '?'} at the start, "
        f"{'median of ' + str(repetitions) + ' repetitions' if repetitions > 1 else 'one repetition'}. Ratio is ours / peer time (below 1: ours is faster); a"
        f" throughput goal is the same ratio (at least half the throughput: at most 2). Goals met:"
        f" {met} of {judged}. Where the time goes is in each subsystem's section below.",
        "",
        "![Ratios against their goals](performance.png)",
        "",
    ]
    lines += goal_table(goal_rows)
    lines += ["", "Other comparisons of the same run (no goal):", ""]
    lines += reported_table(reported_rows)
    if curves:
        lines += ["", "### Scaling", "", "![Scaling curves](scaling.png)", ""]
        for title, x_label, y_label, _, _, series in curves.values():
            lines += scaling_table(title, x_label, y_label, series)
        if lines[-1] == "":
            lines.pop()
    lines.append(END)
    return "\n".join(lines)


def update_document(path, block):
    """Replaces the results block, or puts it under the introduction."""
    with open(path, encoding="utf-8") as stream:
        text = stream.read()
    if BEGIN in text and END in text:
        head, rest = text.split(BEGIN, 1)
        text = head + block + rest.split(END, 1)[1]
    else:
        found = re.search(r"^## ", text, flags=re.M)
        at = found.start() if found else len(text)
        text = text[:at] + block + "\n\n" + text[at:]
    with open(path, "w", encoding="utf-8") as stream:
        stream.write(text)


def check(goals, run_sets, margin):
    """Judges each goal by the best of the runs; 1 when one is missed."""
    missed = 0
    for label, ours, peer, goal, _ in goals:
        rows = [Row(label, runs.get(ours), runs.get(peer), goal) for runs in run_sets]
        judged = [row for row in rows if row.met is not None]
        name = label.replace("`", "")
        if not judged:
            missed += 1
            print(f"  MISSED   {name}: {rows[0].missing or 'no figure'}")
            continue
        best = min(judged, key=lambda row: row.value / row.limit)
        allowed = best.limit * (1 + margin)
        state = "met" if best.value <= best.limit else ("noise" if best.value <= allowed else "MISSED")
        missed += state == "MISSED"
        values = ", ".join(f"{row.value:.3g}" for row in judged)
        print(f"  {state:8} {name}: {values} (limit {best.limit:.3g}"
              f"{f', failing above {allowed:.3g}' if margin else ''})")
    print(f"bench_report: {missed} of {len(goals)} goals missed" if missed
          else f"bench_report: all {len(goals)} goals met")
    return 1 if missed else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("results", nargs="*",
                        help="Google Benchmark JSON of vqcmn_bench (several with --check)")
    parser.add_argument("--docs", default=os.path.join(os.path.dirname(__file__), "..", "docs"),
                        help="folder of performance.md and the charts")
    parser.add_argument("--no-charts", action="store_true", help="write the tables only")
    parser.add_argument("--check", action="store_true",
                        help="judge the runs by the goals table, write nothing, exit 1 when a"
                             " goal is missed (each goal by the best of the runs)")
    parser.add_argument("--ci", action="store_true", help="with --check: the goals marked CI only")
    parser.add_argument("--margin", type=float, default=0.0,
                        help="with --check: a goal fails only above limit * (1 + margin)")
    parser.add_argument("--filter", action="store_true",
                        help="print the benchmark filter of the goals (--ci: the CI goals) and stop")
    options = parser.parse_args()

    document = os.path.join(options.docs, "performance.md")
    GOALS[:] = read_goals(document)
    goals = [g for g in GOALS if g[4] or not options.ci]
    if options.filter:
        names = sorted({name for g in goals for name in (g[1], g[2])})
        print("^(" + "|".join(re.escape(name) for name in names) + ")$")
        return
    if options.check:
        run_sets = []
        for path in options.results:
            _, runs = load_runs(path)
            run_sets.append(runs)
        sys.exit(check(goals, run_sets, options.margin))

    if len(options.results) != 1:
        sys.exit("bench_report: one results file, or --check")
    context, runs = load_runs(options.results[0])
    if not runs:
        sys.exit(f"bench_report: no benchmarks in {options.results[0]}")
    goal_rows = build_goal_rows(runs)
    reported_rows = build_reported_rows(runs)
    curves = scaling_curves(runs)

    update_document(document, results_block(context, goal_rows, reported_rows, curves))
    print(f"bench_report: wrote the results into {document}")
    for row in goal_rows:
        state = row.missing or ("met" if row.met else "MISSED")
        ratio = "" if row.value is None else f" {row.value:.3g} (limit {row.limit:.3g})"
        print(f"  {state:8} {row.label.replace('`', '')}{ratio}")

    if options.no_charts:
        return
    if not shutil.which("gnuplot"):
        print("bench_report: gnuplot not found, charts not drawn (apt-get install gnuplot-nox)")
        return
    goal_chart(goal_rows, os.path.abspath(os.path.join(options.docs, "performance.png")))
    scaling_chart(curves, os.path.abspath(os.path.join(options.docs, "scaling.png")))
    print(f"bench_report: drew performance.png and scaling.png in {options.docs}")


if __name__ == "__main__":
    main()
