#!/usr/bin/env bash
# Installs VQCmn into temporary prefixes, shared and static, and builds and
# runs the consumer programs of tests/consumer against each: once with
# find_package, once with pkg-config. Then makes the Debian package and
# checks its contents. Set KEEP=1 to keep the temporary directory.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

# What this script needs beyond scripts/setup.sh; installed only when missing.
scripts/setup.sh pkg-config make

work=$(mktemp -d /tmp/vqcmn-consumer.XXXXXX)
cleanup() {
    if [ "${KEEP:-0}" = 1 ]; then echo "consumer: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

fail() { echo "consumer: FAILED: $*" >&2; exit 1; }
step() { echo "== consumer: $*"; }
jobs=${VQCMN_JOBS:-4}

# Configures, builds and installs the library (kind: shared or static).
install_library() {
    local kind=$1 shared=ON
    [ "$kind" = static ] && shared=OFF
    step "build and install the $kind library"
    # Built as a distribution would build it: optimised, and with the
    # compiler's warnings left to the main workflow rather than made errors.
    cmake -S "$source_dir" -B "$work/build-$kind" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=$shared -DBUILD_TESTING=OFF -DVQCMN_BUILD_BENCHMARKS=OFF \
        -DVQCMN_WARNINGS_AS_ERRORS=OFF \
        -DCMAKE_INSTALL_PREFIX="$work/prefix-$kind" >"$work/configure-$kind.log" ||
        { cat "$work/configure-$kind.log"; fail "configure ($kind)"; }
    cmake --build "$work/build-$kind" -j"$jobs" --target vqcmn vqcmn-trace
    cmake --install "$work/build-$kind" >/dev/null
}

# The installed tree: headers, package files, the library and its links.
check_installed() {
    local kind=$1 prefix=$work/prefix-$1
    local libdir
    local pc
    pc=$(find "$prefix" -name vqcmn.pc -path '*/pkgconfig/*' | head -n1)
    [ -n "$pc" ] || fail "no vqcmn.pc under $prefix"
    libdir=$(dirname "$(dirname "$pc")")
    for file in include/vqcmn/frame.h include/vqcmn/string.h include/vqcmn/sync.h \
        include/vqcmn/export.h bin/vqcmn-trace; do
        [ -e "$prefix/$file" ] || fail "$kind install lacks $file"
    done
    for file in cmake/VQCmn/VQCmnConfig.cmake cmake/VQCmn/VQCmnConfigVersion.cmake \
        cmake/VQCmn/VQCmnTargets.cmake; do
        [ -e "$libdir/$file" ] || fail "$kind install lacks $file"
    done
    if [ "$kind" = shared ]; then
        [ -L "$libdir/libvqcmn.so" ] && [ -L "$libdir/libvqcmn.so.1" ] ||
            fail "the shared library's links are missing"
        [ -f "$(readlink -f "$libdir/libvqcmn.so")" ] || fail "libvqcmn.so leads nowhere"
        objdump -p "$libdir/libvqcmn.so" | grep -q 'SONAME *libvqcmn.so.1$' ||
            fail "libvqcmn.so has no SONAME libvqcmn.so.1"
    else
        [ -f "$libdir/libvqcmn.a" ] || fail "libvqcmn.a is missing"
    fi
    "$prefix/bin/vqcmn-trace" --help >/dev/null || fail "installed vqcmn-trace does not run"
    echo "$libdir"
}

# Runs the two consumer programs in directory dir.
run_consumers() {
    local kind=$1 how=$2 dir=$3
    step "run the consumer ($kind library, $how)"
    "$dir/consumer" || fail "consumer ($kind, $how)"
    "$dir/startup_order" >"$work/order-$kind-$how.txt" || fail "startup_order ($kind, $how)"
    cat "$work/order-$kind-$how.txt"
    # With the trace there, the shutdown at exit reports the object left alive.
    if grep -q '^trace 1$' "$work/order-$kind-$how.txt"; then
        local trace_file=$work/shutdown-$kind-$how.log
        "$dir/startup_order" "$trace_file" >/dev/null || fail "startup_order with a trace file"
        grep -q 'refCount 1' "$trace_file" ||
            fail "no shutdown report at exit ($kind, $how): $(cat "$trace_file")"
    fi
}

build_consumers() {
    local kind=$1 prefix=$work/prefix-$1 libdir=$2
    step "consumer with find_package ($kind)"
    cmake -S "$source_dir/tests/consumer" -B "$work/consumer-cmake-$kind" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$work/consumer-cmake-$kind" -j"$jobs"
    run_consumers "$kind" find_package "$work/consumer-cmake-$kind"

    step "consumer with pkg-config ($kind)"
    mkdir -p "$work/consumer-pc-$kind"
    PKG_CONFIG_PATH="$libdir/pkgconfig" make -s -C "$source_dir/tests/consumer" \
        OUT="$work/consumer-pc-$kind"
    run_consumers "$kind" pkg-config "$work/consumer-pc-$kind"
}

# The version file takes 1.x for a request of 1 and refuses another major.
check_version_file() {
    local prefix=$work/prefix-shared probe=$work/version-probe
    mkdir -p "$probe"
    printf 'cmake_minimum_required(VERSION 3.16)\nproject(Probe CXX)\nfind_package(VQCmn ${WANTED} REQUIRED)\n' \
        >"$probe/CMakeLists.txt"
    cmake -S "$probe" -B "$probe/ok" -DWANTED=1.0 -DCMAKE_PREFIX_PATH="$prefix" >/dev/null ||
        fail "find_package(VQCmn 1.0) refused"
    if cmake -S "$probe" -B "$probe/bad" -DWANTED=2 -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1; then
        fail "find_package(VQCmn 2) accepted version 1"
    fi
}

install_library shared
shared_libdir=$(check_installed shared)
check_version_file
build_consumers shared "$shared_libdir"

install_library static
static_libdir=$(check_installed static)
build_consumers static "$static_libdir"

# Linked statically, the programs see the same services at their start as
# with the shared library.
for how in find_package pkg-config; do
    cmp -s "$work/order-shared-find_package.txt" "$work/order-static-$how.txt" ||
        fail "static start-up differs from shared ($how)"
done

step "Debian package"
(cd "$work/build-shared" && cpack -G DEB >"$work/cpack.log") ||
    { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$work"/build-shared/*.deb | head -n1)
[ -f "$deb" ] || fail "cpack made no .deb"
dpkg-deb -c "$deb" >"$work/deb-contents.txt"
for entry in /usr/include/vqcmn/frame.h /usr/include/vqcmn/string.h /usr/include/vqcmn/sync.h \
    '/usr/lib/.*libvqcmn\.so\.1\.' '/usr/lib/.*libvqcmn\.so\.1 ->' '/usr/lib/.*libvqcmn\.so ->' \
    '/usr/lib/.*pkgconfig/vqcmn\.pc' '/usr/lib/.*cmake/VQCmn/VQCmnConfig\.cmake' /usr/bin/vqcmn-trace; do
    grep -q -- "$entry" "$work/deb-contents.txt" || fail "the package lacks $entry"
done
dpkg-deb -f "$deb" Package Version Maintainer Depends
echo "consumer: all passed ($(basename "$deb"))"
