#!/usr/bin/env bash
# lnav reads the library's trace files with the format file that the
# packages ship: installs the format into a home of its own, lets the
# trace_sample program (tests/consumer) write a trace file, and queries the
# file's table with lnav itself, headless. The counts by group, thread and
# object must be those the program wrote, the fields without padding or
# line ends. A few hand-written lines add what a run may not show (thread
# numbers with leading zeros).
#
#     .ci/lnav_check.sh FORMAT_JSON TRACE_SAMPLE_PROGRAM
set -euo pipefail
format=$1
sample=$2

fail() { echo "lnav_check: FAILED: $*" >&2; exit 1; }
command -v lnav >/dev/null || fail "lnav is not installed"

work=$(mktemp -d /tmp/vqcmn-lnav.XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME/.config/lnav"
lnav -i "$format" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "lnav -i"; }

# Runs one query over the files; prints its result as CSV.
query() {
    local sql=$1
    shift
    lnav -n -c ";$sql" -c ':write-csv-to -' "$@" 2>"$work/lnav.err" ||
        { cat "$work/lnav.err" >&2; fail "lnav on: $sql"; }
    [ ! -s "$work/lnav.err" ] || { cat "$work/lnav.err" >&2; fail "lnav reports: $sql"; }
}
expect() {
    local what=$1 expected=$2 got=$3
    [ "$got" = "$expected" ] ||
        fail "$what: lnav gives"$'\n'"$got"$'\n'"expected"$'\n'"$expected"
    echo "lnav_check: $what as expected"
}

trace=$work/trace.log
"$sample" "$trace" || fail "trace_sample"

expect "lines by group" "$(printf '%s\n' group_code,lines,threads,objects \
    ,2,1,1 ALL,5,1,1 OPC,5,2,1 REF,4,1,1 SRV,1,1,1)" \
    "$(query 'SELECT group_code, count(*) AS lines, count(DISTINCT thread) AS threads,
              count(DISTINCT object) AS objects
              FROM vqcmn_trace GROUP BY group_code ORDER BY group_code' "$trace")"

expect "lines by object" "$(printf '%s\n' object,lines INFO,5 '[ELM|tag 1|],5' \
    'server object,5' 'user,2')" \
    "$(query 'SELECT object, count(*) AS lines FROM vqcmn_trace GROUP BY object ORDER BY object' \
        "$trace")"

# The thread numbers as the file shows them, counted here by their lines.
by_thread=$(sed -E 's/^. .{0,3} ([0-9]{4}) .*/\1/' "$trace" | awk '{print $1 + 0}' |
    sort -n | uniq -c | awk 'BEGIN {print "thread,lines"} {print $2 "," $1}')
expect "lines by thread" "$by_thread" \
    "$(query 'SELECT thread, count(*) AS lines FROM vqcmn_trace GROUP BY thread ORDER BY thread' \
        "$trace")"

expect "levels of the lines" "$(printf '%s\n' log_level,lines debug,1 info,10 warning,4 error,2)" \
    "$(query 'SELECT log_level, count(*) AS lines FROM vqcmn_trace GROUP BY log_level
              ORDER BY log_level' "$trace")"

# No padding and no carriage return left in a field; the texts in full.
expect "fields without padding or CR" "$(printf '%s\n' bad 0)" \
    "$(query "SELECT count(*) AS bad FROM vqcmn_trace
              WHERE object LIKE '% ' OR log_body LIKE '%' || char(13) || '%'
                 OR group_code LIKE '% '" "$trace")"
expect "texts" "$(printf '%s\n' log_body 'write failed 1')" \
    "$(query "SELECT log_body FROM vqcmn_trace WHERE group_code = 'OPC' AND log_level = 'error'
              ORDER BY log_line DESC LIMIT 1" "$trace")"

# Leading zeros are decimal; an object of the full column, a text with a line
# break in it (the line after belongs to it) and an empty text.
fixture=$work/fixture.log
printf '%s\r\n' \
    'I OPC 0042 05-10:00:00.000 abcdefghijabcdefghijabcdefghijabcde text' \
    'the rest of the text' \
    'W REF 0000 05-10:00:01.000 obj                                 ' >"$fixture"
expect "hand-written lines" "$(printf '%s\n' thread,object,body 0,obj, \
    '42,abcdefghijabcdefghijabcdefghijabcde,text|the rest of the text')" \
    "$(query "SELECT thread, object, replace(log_body, char(13) || char(10), '|') AS body
              FROM vqcmn_trace ORDER BY thread" "$fixture")"
echo "lnav_check: all passed"
