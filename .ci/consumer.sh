#!/usr/bin/env bash
# Installs VQCmn into temporary prefixes, shared and static, as a plain
# configure does (no preset), and builds and runs the consumer programs of
# tests/consumer against each: once with find_package (with strict warnings
# as errors), once with pkg-config; loads the shared library with dlopen;
# lets lnav query a trace file the library wrote (.ci/lnav_check.sh);
# builds it inside a parent project with add_subdirectory; then builds the
# Debian packages with the Debian tools, checks them with lintian and builds
# the consumer against their contents. Set KEEP=1 to keep the temporary
# directory.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

# What this script needs beyond scripts/setup.sh; installed only when missing.
scripts/setup.sh pkg-config make gcc lintian debhelper lnav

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
    # Built as a distribution would build it: optimised, no preset, so that
    # the compiler's warnings are not errors.
    cmake -S "$source_dir" -B "$work/build-$kind" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=$shared -DBUILD_TESTING=OFF -DVQCMN_BUILD_BENCHMARKS=OFF \
        -DCMAKE_INSTALL_PREFIX="$work/prefix-$kind" >"$work/configure-$kind.log" ||
        { cat "$work/configure-$kind.log"; fail "configure ($kind)"; }
    if ninja -C "$work/build-$kind" -t commands vqcmn | grep -q -- '-Werror'; then
        fail "a plain configure makes warnings errors"
    fi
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
        include/vqcmn/export.h include/vqcmn/version.h bin/vqcmn-trace \
        share/man/man1/vqcmn-trace.1 share/vqcmn/lnav/vqcmn.json share/doc/VQCmn/LICENSE; do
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
    # The include path that pkg-config prints leads to the prefix's headers.
    local cflags include
    cflags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags vqcmn)
    include=$(printf '%s\n' $cflags | sed -n 's/^-I//p' | head -n1)
    [ -n "$include" ] && [ "$(realpath "$include")" = "$(realpath "$prefix/include")" ] ||
        fail "pkg-config --cflags gives '$cflags', not the include directory of $prefix"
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
    step "consumer with find_package ($kind), strict warnings as errors"
    cmake -S "$source_dir/tests/consumer" -B "$work/consumer-cmake-$kind" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Wold-style-cast -Wshadow -Werror" >/dev/null
    cmake --build "$work/consumer-cmake-$kind" -j"$jobs"
    run_consumers "$kind" find_package "$work/consumer-cmake-$kind"

    step "consumer with pkg-config ($kind)"
    mkdir -p "$work/consumer-pc-$kind"
    PKG_CONFIG_PATH="$libdir/pkgconfig" make -s -C "$source_dir/tests/consumer" \
        OUT="$work/consumer-pc-$kind"
    run_consumers "$kind" pkg-config "$work/consumer-pc-$kind"
}

# Installed with --prefix other than the configured one: pkg-config serves
# from there, and the programs there, the tool and an application installed as
# the guide says, run without LD_LIBRARY_PATH on the library beside them.
# The configured prefix is out of the way meanwhile, so nothing can lead there.
check_relocated() {
    local moved=$work/moved-shared configured=$work/prefix-shared
    local libdir=$moved${1#"$configured"}
    step "install with --prefix other than the configured one"
    cmake --install "$work/build-shared" --prefix "$moved" >/dev/null
    mv "$configured" "$configured.away"
    grep -q '^prefix=${pcfiledir}/' "$libdir/pkgconfig/vqcmn.pc" ||
        fail "vqcmn.pc does not find its prefix from its place: $(head -n1 "$libdir/pkgconfig/vqcmn.pc")"
    mkdir -p "$work/consumer-moved"
    PKG_CONFIG_PATH="$libdir/pkgconfig" make -s -C "$source_dir/tests/consumer" \
        OUT="$work/consumer-moved" || fail "pkg-config build from the moved prefix"
    env -u LD_LIBRARY_PATH "$work/consumer-moved/consumer" || fail "consumer of the moved prefix"
    env -u LD_LIBRARY_PATH ldd "$work/consumer-moved/consumer" | grep -q "libvqcmn\.so\.1 => $moved/" ||
        fail "the pkg-config consumer does not load the moved library"
    readelf -d "$moved/bin/vqcmn-trace" | grep -q 'R.*PATH.*\[\$ORIGIN/' ||
        fail "vqcmn-trace has no search path relative to its place"
    env -u LD_LIBRARY_PATH "$moved/bin/vqcmn-trace" --version >/dev/null ||
        fail "vqcmn-trace does not run from the moved prefix"
    cmake -S "$source_dir/tests/consumer" -B "$work/consumer-app" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$moved" -DCMAKE_INSTALL_PREFIX="$moved" \
        '-DCMAKE_INSTALL_RPATH=$ORIGIN/../lib' >/dev/null
    cmake --build "$work/consumer-app" -j"$jobs" --target consumer >/dev/null
    cmake --install "$work/consumer-app" >/dev/null
    env -u LD_LIBRARY_PATH "$moved/bin/consumer" || fail "the installed application"
    env -u LD_LIBRARY_PATH ldd "$moved/bin/consumer" | grep -q "libvqcmn\.so\.1 => $moved/bin/\.\./lib/" ||
        fail "the installed application does not load the library beside it"
    mv "$configured.away" "$configured"
}

# The version file is SameMajorVersion: it takes this release for a request
# of the same major version up to this one, and refuses a later minor version
# and every other major version.
check_version_file() {
    local prefix=$work/prefix-shared probe=$work/version-probe
    local version major minor wanted expected got
    version=$(sed -n 's/^Version: //p' "$(find "$prefix" -name vqcmn.pc | head -n1)")
    major=${version%%.*}
    minor=${version#*.}
    minor=${minor%%.*}
    mkdir -p "$probe"
    printf 'cmake_minimum_required(VERSION 3.19)\nproject(Probe CXX)\nfind_package(VQCmn ${WANTED} REQUIRED)\n' \
        >"$probe/CMakeLists.txt"
    for wanted in "$major:found" "$major.0:found" "$version:found" "$major.0...<$((major + 1)):found" \
        "$major.$((minor + 1)):refused" "$((major + 1)).0:refused" "$((major - 1)).9:refused"; do
        expected=${wanted#*:}
        wanted=${wanted%:*}
        rm -rf "$probe/build"
        got=refused
        cmake -S "$probe" -B "$probe/build" -DWANTED="$wanted" -DCMAKE_PREFIX_PATH="$prefix" \
            >/dev/null 2>&1 && got=found
        [ "$got" = "$expected" ] ||
            fail "find_package(VQCmn $wanted) $got version $version, expected $expected"
    done
}

install_library shared
shared_libdir=$(check_installed shared)
check_version_file
build_consumers shared "$shared_libdir"

# lnav reads a trace file the library wrote, with the installed format file.
step "lnav queries a trace file"
"$source_dir/.ci/lnav_check.sh" "$work/prefix-shared/share/vqcmn/lnav/vqcmn.json" \
    "$work/consumer-cmake-shared/trace_sample" || fail "lnav does not read the trace"
check_relocated "$shared_libdir"

install_library static
static_libdir=$(check_installed static)
build_consumers static "$static_libdir"

# Linked statically, the programs see the same services at their start as
# with the shared library.
for how in find_package pkg-config; do
    cmp -s "$work/order-shared-find_package.txt" "$work/order-static-$how.txt" ||
        fail "static start-up differs from shared ($how)"
done

# dlopen, as a plugin host or Python's ctypes loads it.
step "dlopen of the shared library"
cc -o "$work/dlopen_check" "$source_dir/tests/consumer/dlopen_check.c" -ldl
"$work/dlopen_check" "$shared_libdir/libvqcmn.so.1" "$(sed -n 's/^Version: //p' "$shared_libdir/pkgconfig/vqcmn.pc")" ||
    fail "dlopen of libvqcmn.so.1"

# add_subdirectory into a parent with a library of its own: the parent's
# configure checks that nothing of its own changed.
step "add_subdirectory into a parent project"
cmake -S "$source_dir/tests/consumer/parent" -B "$work/parent" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DVQCMN_SOURCE_DIR="$source_dir" >"$work/parent-configure.log" ||
    { cat "$work/parent-configure.log"; fail "the parent project's configure"; }
grep -q '^BUILD_SHARED_LIBS' "$work/parent/CMakeCache.txt" &&
    fail "BUILD_SHARED_LIBS is in the parent's cache"
if ninja -C "$work/parent" -t commands vqcmn | grep -q -- '-Werror'; then
    fail "VQCmn is built with -Werror inside the parent"
fi
cmake --build "$work/parent" -j"$jobs" --target parentapp
[ -f "$work/parent/libparentlib.a" ] || fail "the parent's library is not static"
"$work/parent/parentapp" || fail "the parent's program"

# The Debian packages, built from a copy of the tree as the Debian tools
# build a source package; the tests ran in the workflows already.
step "Debian packages"
mkdir -p "$work/deb/src"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
        (cd "$source_dir" && tar -c --null -T -) | tar -x -C "$work/deb/src"
else
    tar -C "$source_dir" --exclude='./build*' -c . | tar -x -C "$work/deb/src"
fi
(cd "$work/deb/src" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
    dpkg-buildpackage -b -uc -us >"$work/deb/build.log" 2>&1) ||
    { tail -n 40 "$work/deb/build.log"; fail "dpkg-buildpackage"; }
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
version=$(cd "$work/deb/src" && dpkg-parsechangelog -S Version)
for package in libvqcmn1 libvqcmn-dev vqcmn-tools libvqcmn1-dbgsym; do
    deb=$(ls "$work"/deb/${package}_"${version}"_*.deb 2>/dev/null | head -n1)
    [ -f "$deb" ] || fail "no package $package"
    dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/deb/$package.txt"
done
expect() {
    local package=$1
    shift
    for entry in "$@"; do
        grep -q -- "$entry" "$work/deb/$package.txt" || fail "$package lacks $entry"
    done
}
expect libvqcmn1 "^/usr/lib/$arch/libvqcmn\.so\.1\.[0-9.]*$" "^/usr/lib/$arch/libvqcmn\.so\.1$" \
    /usr/share/doc/libvqcmn1/copyright /usr/share/doc/libvqcmn1/changelog
expect libvqcmn-dev /usr/include/vqcmn/vqcmn.h /usr/include/vqcmn/version.h \
    "^/usr/lib/$arch/libvqcmn\.so$" "^/usr/lib/$arch/libvqcmn\.a$" \
    "^/usr/lib/$arch/pkgconfig/vqcmn\.pc$" \
    "^/usr/lib/$arch/cmake/VQCmn/VQCmnConfig\.cmake$" /usr/share/doc/libvqcmn-dev/copyright \
    "^/usr/share/doc/libvqcmn-dev/guide\.md" \
    "^/usr/share/doc/libvqcmn-dev/examples/address_space\.cpp$" \
    "^/usr/share/doc/libvqcmn-dev/examples/trace_files\.cpp$"
expect vqcmn-tools /usr/bin/vqcmn-trace /usr/share/man/man1/vqcmn-trace.1 \
    /usr/share/vqcmn/lnav/vqcmn.json
expect libvqcmn1-dbgsym '^/usr/lib/debug/\.build-id/.*\.debug$'
# Each file in one package only: the runtime has no headers, the headers no
# shared object.
grep -q '/usr/include' "$work/deb/libvqcmn1.txt" && fail "libvqcmn1 holds headers"
grep -q 'libvqcmn\.so\.1' "$work/deb/libvqcmn-dev.txt" && fail "libvqcmn-dev holds the runtime"
dpkg-deb -f "$work/deb/libvqcmn1_${version}_"*.deb Package Version Maintainer Depends

step "lintian"
lintian --fail-on error,warning \
    "$work"/deb/vqcmn_"${version}"_*.changes || fail "lintian reports errors or warnings"

# The packages' contents serve a program: the consumer built against the
# unpacked tree with find_package, run with the unpacked library.
step "consumer against the Debian packages"
for package in libvqcmn1 libvqcmn-dev vqcmn-tools; do
    dpkg-deb -x "$work"/deb/${package}_"${version}"_*.deb "$work/deb/root"
done
cmake -S "$source_dir/tests/consumer" -B "$work/consumer-deb" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$work/deb/root/usr" >/dev/null
cmake --build "$work/consumer-deb" -j"$jobs"
LD_LIBRARY_PATH="$work/deb/root/usr/lib/$arch" "$work/consumer-deb/consumer" ||
    fail "consumer against the Debian packages"
# The static archive of the development package, through VQCmn::vqcmn_static.
[ -x "$work/consumer-deb/consumer_static" ] || fail "no VQCmn::vqcmn_static in the packages"
ldd "$work/consumer-deb/consumer_static" | grep -q libvqcmn && fail "consumer_static loads libvqcmn"
"$work/consumer-deb/consumer_static" || fail "consumer with the packages' static library"
# A distribution's paths are fixed: the packages' vqcmn.pc names them plainly.
grep -qx 'prefix=/usr' "$work/deb/root/usr/lib/$arch/pkgconfig/vqcmn.pc" ||
    fail "the packages' vqcmn.pc: $(head -n1 "$work/deb/root/usr/lib/$arch/pkgconfig/vqcmn.pc")"
"$work/deb/root/usr/bin/vqcmn-trace" --version || fail "vqcmn-trace of the package"
echo "consumer: all passed"
