#!/usr/bin/env bash
# Builds the benchmark program in Release, runs every comparison once and
# writes the results into docs/performance.md, docs/performance.png and
# docs/scaling.png. On a fresh Debian machine it first installs what is
# missing: the build tools, spdlog (the trace's peer) and gnuplot (the charts).
# The JSON of the run stays in build/bench/bench/bench-results.json.
set -euo pipefail

cd "$(dirname "$0")/.."

extras=(libspdlog-dev)
command -v python3 >/dev/null 2>&1 || extras+=(python3)
command -v gnuplot >/dev/null 2>&1 || extras+=(gnuplot-nox)
scripts/setup.sh "${extras[@]}"

cmake --workflow --preset bench
