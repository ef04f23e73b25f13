#!/usr/bin/env bash
# Reliability steps of CI, called from .ci/run after the preset workflows:
#   1. the libFuzzer targets, built with clang and run for a bounded time each
#      (skipped with a note when clang or its fuzzer runtime is missing);
#   2. every test program under valgrind memcheck, without the tests that
#      need real thread contention (valgrind runs one thread at a time), and
#      every race stress program whole with 1 % of its rounds;
#   3. the soak program for a bounded time.
# Every step is bounded so that the whole stays well inside the CI budget on
# a machine of two cores. Tunables (environment):
#   FUZZ_SECONDS (60), SOAK_SECONDS (60), VALGRIND_JOBS (2),
#   VALGRIND_TIMEOUT (900 seconds per test program), STRESS_VALGRIND_TIMEOUT
#   (600 seconds per stress program), RELIABILITY_BUILD (build).
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS=${FUZZ_SECONDS:-60}
SOAK_SECONDS=${SOAK_SECONDS:-60}
VALGRIND_JOBS=${VALGRIND_JOBS:-2}
VALGRIND_TIMEOUT=${VALGRIND_TIMEOUT:-900}
STRESS_VALGRIND_TIMEOUT=${STRESS_VALGRIND_TIMEOUT:-600}
BUILD=${RELIABILITY_BUILD:-build}
JOBS=${JOBS:-2}

# Test names that need several threads really running at once; valgrind
# would serialise them into time-outs. Tests of threads are named with
# Thread, Concurren, Contend or Racing; the platform's event and mutex
# hand-over tests and the lock's hand-over tests block one thread on another.
# Valgrind also computes long double in 64 bits only, so the currency
# conversion of the largest doubles (exact with an 80-bit product) is left to
# the other runs.
VALGRIND_FILTER='-*Thread*:*Concurren*:*Contend*:*Racing*:Event.*:Mutex.*:Sync.*:DebugOutputTest.*'
VALGRIND_FILTER+=':OleChangeType.RealCurrencyDecimalAndDateRanges'

status=0
fail() {
    echo "reliability: FAILED: $*" >&2
    status=1
}

# ---- 1. fuzz targets ----------------------------------------------------------
fuzz_works() {
    command -v clang++ > /dev/null || return 1
    local probe
    probe=$(mktemp -d)
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' \
        > "$probe/probe.cpp"
    clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2> /dev/null
    local result=$?
    rm -rf "$probe"
    return $result
}

if fuzz_works; then
    echo "== fuzz targets (${FUZZ_SECONDS} s each)"
    FUZZ_BUILD="$BUILD/fuzz"
    CC=clang CXX=clang++ cmake -S . -B "$FUZZ_BUILD" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQCMN_BUILD_FUZZERS=ON -DBUILD_TESTING=OFF \
        -DVQCMN_BUILD_BENCHMARKS=OFF -DVQCMN_BUILD_TOOLS=OFF \
        -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" > /dev/null
    cmake --build "$FUZZ_BUILD" -j "$JOBS"
    mkdir -p "$FUZZ_BUILD/artifacts"
    for corpus in fuzz/corpus/*/; do
        target=$(basename "$corpus")
        program="$FUZZ_BUILD/fuzz/${target}_fuzzer"
        [ -x "$program" ] || { fail "no fuzz target for corpus $target"; continue; }
        # New inputs go to a scratch corpus; the seeds in the tree stay as they are.
        scratch="$FUZZ_BUILD/corpus-$target"
        mkdir -p "$scratch"
        log="$FUZZ_BUILD/$target.log"
        if timeout $((FUZZ_SECONDS + 120)) "$program" -max_total_time="$FUZZ_SECONDS" -timeout=25 \
            -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$FUZZ_BUILD/artifacts/$target-" \
            "$scratch" "$corpus" > "$log" 2>&1; then
            runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
            echo "fuzz $target: ${runs:-?} executions, no failure"
        else
            tail -n 40 "$log" >&2
            fail "fuzz target $target (artifact in $FUZZ_BUILD/artifacts)"
        fi
    done
else
    echo "== fuzz targets skipped: clang++ with the libFuzzer runtime is not available"
fi

# ---- 2. valgrind memcheck ------------------------------------------------------
if command -v valgrind > /dev/null; then
    echo "== valgrind memcheck (${VALGRIND_JOBS} at a time)"
    # The default preset's build (RelWithDebInfo, no sanitizer) when the
    # workflows before made it; a build of its own otherwise.
    VG_BUILD="$BUILD/default"
    if [ ! -f "$VG_BUILD/CMakeCache.txt" ]; then
        VG_BUILD="$BUILD/valgrind"
        cmake -S . -B "$VG_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQCMN_BUILD_BENCHMARKS=OFF \
            -DVQCMN_BUILD_TOOLS=OFF > /dev/null
    fi
    cmake --build "$VG_BUILD" -j "$JOBS"
    mkdir -p "$VG_BUILD/valgrind-logs"
    export VG_BUILD VALGRIND_FILTER VALGRIND_TIMEOUT STRESS_VALGRIND_TIMEOUT
    # A stress program runs whole, its races scaled down to 1 % of the
    # rounds (at least one): valgrind serialises the threads, so few rounds
    # find few races, but every path of the program runs under memcheck.
    run_one() {
        local program=$1 name filter=$VALGRIND_FILTER limit=$VALGRIND_TIMEOUT
        name=$(basename "$program")
        case "$name" in
            *_stress) filter='*' limit=$STRESS_VALGRIND_TIMEOUT ;;
        esac
        # --fair-sched=yes: valgrind runs one thread at a time and, by
        # default, may hand the processor back to a thread that yields it;
        # a thread that spins and yields while it waits for another one then
        # keeps it from the thread it waits for (fork_stress ran past its
        # limit so).
        if VQCMN_STRESS_ROUNDS=1 timeout "$limit" valgrind --tool=memcheck --error-exitcode=99 \
            --fair-sched=yes --leak-check=full --errors-for-leak-kinds=definite --track-origins=yes \
            --quiet \
            "$program" --gtest_filter="$filter" --gtest_brief=1 \
            > "$VG_BUILD/valgrind-logs/$name.log" 2>&1; then
            echo "valgrind $name: clean"
        else
            echo "valgrind $name: FAILED (exit $?)"
            tail -n 60 "$VG_BUILD/valgrind-logs/$name.log"
            return 1
        fi
    }
    export -f run_one
    if ! { find "$VG_BUILD/tests" -maxdepth 1 -name '*_test' -type f -perm -u+x
        find "$VG_BUILD/tests/stress" -maxdepth 1 -name '*_stress' -type f -perm -u+x 2> /dev/null; } |
        sort | xargs -P "$VALGRIND_JOBS" -I{} bash -c 'run_one "$1"' _ {}; then
        fail "valgrind memcheck"
    fi
else
    fail "valgrind is not installed"
fi

# ---- 3. soak -------------------------------------------------------------------
# In the asan preset's build when the workflows made it, so that a leak or a
# bad access fails the soak too.
SOAK_BUILD="$BUILD/asan"
if [ ! -f "$SOAK_BUILD/CMakeCache.txt" ]; then
    SOAK_BUILD="${VG_BUILD:-$BUILD/default}"
fi
echo "== soak (${SOAK_SECONDS} s, in $SOAK_BUILD)"
cmake --build "$SOAK_BUILD" -j "$JOBS" --target soak
if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 timeout $((SOAK_SECONDS + 120)) \
    "$SOAK_BUILD/tests/soak/soak" "$SOAK_SECONDS"; then
    fail "soak"
fi

exit $status
