#!/usr/bin/env bash
# Builds the benchmark program in Release, runs every comparison once and
# writes the results into docs/performance.md, docs/performance.png and
# docs/scaling.png. On a fresh Debian machine it first installs what is
# missing: the build tools, spdlog (the trace's peer) and gnuplot (the charts).
# The JSON of the run stays in build/bench/bench/bench-results.json.
#
#   scripts/bench.sh --check        runs the benchmarks of the goals table of
#                                   docs/performance.md and exits 1 when a goal
#                                   is missed; writes no document.
#   scripts/bench.sh --check --ci   the short setting of .ci/run: only the goals
#                                   marked CI, two runs pinned to one CPU
#                                   (VQCMN_BENCH_CPU, default the last one), a
#                                   goal failing only when its better run misses
#                                   it by more than a quarter.
set -euo pipefail

cd "$(dirname "$0")/.."

check=0
ci=0
for argument in "$@"; do
    case "$argument" in
    --check) check=1 ;;
    --ci) ci=1 ;;
    *)
        echo "usage: scripts/bench.sh [--check [--ci]]" >&2
        exit 2
        ;;
    esac
done
if [ "$ci" = 1 ] && [ "$check" = 0 ]; then
    echo "scripts/bench.sh: --ci goes with --check" >&2
    exit 2
fi

if [ "$check" = 0 ]; then
    extras=(libspdlog-dev)
    command -v python3 >/dev/null 2>&1 || extras+=(python3)
    command -v gnuplot >/dev/null 2>&1 || extras+=(gnuplot-nox)
    scripts/setup.sh "${extras[@]}"
    cmake --workflow --preset bench
    exit 0
fi

cmake --preset bench >/dev/null
cmake --build --preset bench -j"${VQCMN_BUILD_JOBS:-6}"
program=build/bench/bench/vqcmn_bench
results=build/bench/bench/check
mkdir -p "$results"
rm -f "$results"/run-*.json

if [ "$ci" = 1 ]; then
    filter=$(python3 scripts/bench_report.py --filter --ci)
    cpu=${VQCMN_BENCH_CPU:-$(($(nproc) - 1))}
    for run in 1 2; do
        taskset -c "$cpu" "$program" --benchmark_filter="$filter" \
            --benchmark_min_time=0.05 --benchmark_repetitions=3 \
            --benchmark_report_aggregates_only=true \
            --benchmark_out="$results/run-$run.json" --benchmark_out_format=json >/dev/null
    done
    exec python3 scripts/bench_report.py --check --ci --margin 0.25 "$results"/run-1.json \
        "$results"/run-2.json
fi

filter=$(python3 scripts/bench_report.py --filter)
"$program" --benchmark_filter="$filter" --benchmark_min_time=0.1 --benchmark_repetitions=5 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/run-1.json" --benchmark_out_format=json >/dev/null
exec python3 scripts/bench_report.py --check "$results"/run-1.json
