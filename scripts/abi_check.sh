#!/usr/bin/env bash
# The ABI check of the shared library: the ABI it exports (abidw, from its
# debug information) against the baseline kept in abi/, compared by abidiff.
# What a release of the same major version may do passes, and is listed:
# new exported functions, variables and classes, new enumerators. Anything
# else fails: a removed or renamed export, a changed signature, a change in
# the layout, the virtual functions or the bases of an exported class.
#
#   scripts/abi_check.sh [LIBRARY]
#       checks LIBRARY (default: build/default/src/libvqcmn.so, the default
#       preset's build, which carries debug information)
#   scripts/abi_check.sh --update [LIBRARY]
#       writes the baseline abi/vqcmn.abi and the Debian symbols file
#       debian/lib<name><major>.symbols anew from LIBRARY: after a change of
#       the major version, or after merging additions into the baseline;
#       symbols already in the symbols file keep their version
#   scripts/abi_check.sh --baseline FILE [LIBRARY]
#       checks against FILE instead of abi/vqcmn.abi
#
# Exit status: 0 compatible, 1 incompatible, 2 the check could not run.
# Needs abigail-tools (abidw, abidiff) and, for --update, binutils (nm).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
baseline=$source_dir/abi/vqcmn.abi
update=0

usage() {
    sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0" >&2
    exit 2
}
while (($#)); do
    case $1 in
    --update) update=1 ;;
    --baseline)
        [ $# -ge 2 ] || usage
        baseline=$2
        shift
        ;;
    -h | --help) usage ;;
    -*) echo "abi_check: unknown option '$1'" >&2 && usage ;;
    *) break ;;
    esac
    shift
done
[ $# -le 1 ] || usage
library=${1:-$source_dir/build/default/src/libvqcmn.so}

fail() {
    echo "abi_check: $*" >&2
    exit 2
}
for tool in abidw abidiff readelf; do
    command -v $tool >/dev/null || fail "$tool is missing (apt-get install abigail-tools binutils)"
done
[ -f "$library" ] || fail "no library '$library' (build it first: cmake --workflow --preset default)"
library=$(readlink -f "$library")
readelf -S "$library" | grep -q '\.debug_info' ||
    fail "$library has no debug information (build it with -g, as the default preset does)"
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ -n "$soname" ] || fail "$library has no SONAME"

work=$(mktemp -d /tmp/vqcmn-abi.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Paths, line numbers and the libraries it loads are no part of the ABI.
abidw --no-corpus-path --no-comp-dir-path --no-show-locs --no-elf-needed \
    --out-file "$work/current.abi" "$library" || fail "abidw failed on $library"

if ((update)); then
    mkdir -p "$(dirname "$baseline")"
    cp "$work/current.abi" "$baseline"
    # The symbols file of the Debian runtime package (libvqcmn1 for
    # libvqcmn.so.1): one line per export, with the version that brought it;
    # the C++ library's own template data that the compiler may or may not
    # emit is matched by an optional pattern.
    name=${soname%%.so.*}
    major=${soname##*.so.}
    package=$name$major
    symbols=$source_dir/debian/$package.symbols
    version=$(sed -n '/^project(/,/)/s/^ *VERSION \([0-9][0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
    [ -n "$version" ] || fail "no project version in CMakeLists.txt"
    nm -D --defined-only "$library" | awk '{print $NF}' | grep -v -E '^_Z(Z|GVZ)?N?St' |
        sort -u >"$work/exports"
    {
        echo "$soname $package #MINVER#"
        echo "* Build-Depends-Package: ${name}-dev"
        echo " (optional|regex)\"^_Z(Z|GVZ)?N?St\" $version"
        awk -v version="$version" '
            FILENAME == ARGV[1] { if ($1 ~ /@Base$/) known[$1] = $2; next }
            { symbol = $1 "@Base"; print " " symbol " " (symbol in known ? known[symbol] : version) }
        ' "$( [ -f "$symbols" ] && echo "$symbols" || echo /dev/null)" "$work/exports"
    } >"$work/symbols"
    mv "$work/symbols" "$symbols"
    echo "abi_check: wrote $baseline and $symbols ($(wc -l <"$work/exports") exports of $soname)"
    for old in "$source_dir"/debian/"$name"[0-9]*.symbols; do
        [ "$old" = "$symbols" ] || [ ! -e "$old" ] ||
            echo "abi_check: $old is of another major version: remove it and rename the package in debian/"
    done
    exit 0
fi

[ -f "$baseline" ] || fail "no baseline $baseline (write it with --update)"

# abidiff's status is a bit set: 1 error, 2 usage, 4 a change, 8 an
# incompatible change. Without the additions, any change is one that
# compiled programs would notice.
set +e
abidiff --no-added-syms "$baseline" "$work/current.abi" >"$work/changes.txt" 2>&1
status=$?
abidiff "$baseline" "$work/current.abi" >"$work/all.txt" 2>&1
set -e
if ((status & 3)); then
    cat "$work/changes.txt" >&2
    fail "abidiff could not compare (status $status)"
fi
if ((status != 0)); then
    echo "abi_check: $soname is not compatible with the baseline $(basename "$baseline"):" >&2
    cat "$work/changes.txt" >&2
    echo "abi_check: an intended break needs a new major version, then $0 --update" >&2
    exit 1
fi
if grep -q -E '[1-9][0-9]* Added' "$work/all.txt"; then
    echo "abi_check: $soname adds to the baseline (compatible; $0 --update takes the additions in):"
    sed -n '/Added/,$p' "$work/all.txt" | head -n 40
else
    echo "abi_check: $soname has the ABI of the baseline"
fi
