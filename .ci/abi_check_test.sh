#!/usr/bin/env bash
# The ABI check tells compatible changes from incompatible ones. Against the
# built library (default: the default preset's), with baselines changed as a
# past release would differ: one that lacks a function passes (the library
# adds it), one with a function the library lacks fails (a removed export),
# one where an exported class was smaller fails (a layout change). Then on a
# copy of the sources, built: a new exported function passes and is listed,
# and a changed signature of an existing one fails.
#
#     .ci/abi_check_test.sh [LIBRARY]
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
library=${1:-$source_dir/build/default/src/libvqcmn.so}
check=$source_dir/scripts/abi_check.sh
baseline=$source_dir/abi/vqcmn.abi
jobs=${VQCMN_JOBS:-4}

work=$(mktemp -d /tmp/vqcmn-abi-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "abi_check_test: FAILED: $*" >&2; exit 1; }

# Runs the check; fails unless its status is `want`. Its output is in
# $work/out.txt.
expect_status() {
    local want=$1 what=$2
    shift 2
    local status=0
    "$check" "$@" >"$work/out.txt" 2>&1 || status=$?
    [ "$status" = "$want" ] || { cat "$work/out.txt"; fail "$what: status $status, not $want"; }
    echo "abi_check_test: $what: status $status as expected"
}

expect_status 0 "the library against its baseline" "$library"

# A function of the library that the baseline does not know: an addition.
sed -e "/<elf-symbol name='_Z11getTimeSpanmm'/d" \
    -e "/<function-decl name='getTimeSpan' mangled-name='_Z11getTimeSpanmm'/,/<\/function-decl>/d" \
    "$baseline" >"$work/older.abi"
cmp -s "$baseline" "$work/older.abi" && fail "the planted baseline did not change"
expect_status 0 "a function added since the baseline" --baseline "$work/older.abi" "$library"
grep -q 'getTimeSpan' "$work/out.txt" || fail "the addition is not listed: $(cat "$work/out.txt")"

# A function in the baseline that the library lost: a removed export.
sed -e "s/<elf-symbol name='_Z11getTimeSpanmm'\(.*\)/&\n    <elf-symbol name='_Z15plantedFunctionv'\1/" \
    -e "/<function-decl name='getTimeSpan' mangled-name='_Z11getTimeSpanmm'/i\\
    <function-decl name='plantedFunction' mangled-name='_Z15plantedFunctionv' visibility='default' binding='global' size-in-bits='64' elf-symbol-id='_Z15plantedFunctionv'>\\
    </function-decl>" \
    "$baseline" >"$work/removed.abi"
grep -q "_Z15plantedFunctionv" "$work/removed.abi" || fail "the planted export is not in the baseline"
expect_status 1 "an export removed since the baseline" --baseline "$work/removed.abi" "$library"
grep -q 'plantedFunction' "$work/out.txt" || fail "the removal is not named: $(cat "$work/out.txt")"

# An exported class that was smaller in the baseline: its layout changed.
sed "s/<class-decl name='VQCmnException' size-in-bits='\([0-9]*\)'/<class-decl name='VQCmnException' size-in-bits='64'/" \
    "$baseline" >"$work/layout.abi"
cmp -s "$baseline" "$work/layout.abi" && fail "the planted layout did not change"
expect_status 1 "an exported class of another size" --baseline "$work/layout.abi" "$library"
grep -q 'VQCmnException' "$work/out.txt" || fail "the class is not named: $(cat "$work/out.txt")"

# The same on a built copy of the sources.
echo "abi_check_test: build a copy of the sources with planted changes"
mkdir -p "$work/src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | tar -c --null -T - | tar -x -C "$work/src"
else
    tar --exclude='./build*' -c . | tar -x -C "$work/src"
fi
build_copy() {
    cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBUILD_TESTING=OFF -DVQCMN_BUILD_TOOLS=OFF -DVQCMN_BUILD_BENCHMARKS=OFF \
        >"$work/configure.log" || { cat "$work/configure.log"; fail "configure of the copy"; }
    cmake --build "$work/build" -j"$jobs" --target vqcmn >"$work/build.log" ||
        { tail -n 30 "$work/build.log"; fail "build of the copy"; }
}
frame_h=$work/src/include/vqcmn/frame.h
memory_cpp=$work/src/src/frame/memory.cpp
grep -q '^VQCMN_API unsigned long getTimeSpan(unsigned long start, unsigned long end);' "$frame_h" ||
    fail "getTimeSpan is no longer where this test plants its changes"
cat >>"$frame_h" <<'EOF'
VQCMN_API int plantedAddition(int value);
EOF
cat >>"$memory_cpp" <<'EOF'
int plantedAddition(int value) { return value + 1; }
EOF
build_copy
expect_status 0 "a built copy with a new exported function" "$work/build/src/libvqcmn.so"
grep -q 'plantedAddition' "$work/out.txt" || fail "the addition is not listed: $(cat "$work/out.txt")"

sed -i 's/getTimeSpan(unsigned long start, unsigned long end)/getTimeSpan(unsigned long start, unsigned int end)/' \
    "$frame_h" "$memory_cpp"
build_copy
expect_status 1 "a built copy with a changed signature" "$work/build/src/libvqcmn.so"
grep -q 'getTimeSpan' "$work/out.txt" || fail "the changed function is not named: $(cat "$work/out.txt")"
echo "abi_check_test: all passed"
