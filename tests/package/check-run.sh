#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# scripts/run as a new user runs it, twice: standard output holds tavo's
# report and nothing else, the programs the README names are built, and the
# second run links nothing.
#
#   check-run.sh BUILD_DIR            the build may have work to do (a fresh clone)
#   check-run.sh BUILD_DIR --built    it must have none, as when the test suite runs:
#                                     neither run may link
set -eu
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tavo-run-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The programs' link stamps and link times.
links() { ls -l --time-style=full-iso "$build/tavo" "$build/tavo-capture" "$build/generated/linkdate.cpp" 2>&1 || true; }

# run_report NAME: scripts/run -r ram with its streams in NAME.out and NAME.err.
run_report() {
    if ! TAVO_BUILD_DIR=$build "$source_dir/scripts/run" -r ram >"$work/$1.out" 2>"$work/$1.err"; then
        cat "$work/$1.err"
        fail "the $1 run of scripts/run failed"
    fi
    # The memory report, line by line, and not a line more.
    awk -v run="$1" '
        NR == 1 && $0 == "" || NR == 3 && $0 == "" { next }
        NR == 2 && /^Report about memory for .* on / { next }
        NR == 4 && /^    Total Memory:\t/ || NR == 5 && /^    Usable Memory:\t/ { next }
        NR == 6 && /^    General Memory:\t/ || NR == 7 && /^    Dedicated Memory:\t/ { next }
        { print "FAIL: the " run " run wrote more than the report to standard output, line " NR ": " $0; bad = 1 }
        END { if (NR != 7) { print "FAIL: the " run " run wrote " NR " lines, not the report'"'"'s 7"; bad = 1 }; exit bad }
    ' "$work/$1.out" || failures=$((failures + 1))
}

before=$(links)
run_report first
for program in tavo tavo-capture; do
    [ -x "$build/$program" ] || fail "scripts/run did not build $program"
done
linked=$(links)
if [ "${2:-}" = --built ] && [ "$linked" != "$before" ]; then
    fail "the build was not up to date, or its first run linked again: $(cat "$work/first.err")"
fi
run_report second
[ "$(links)" = "$linked" ] || fail "the second run stamped or linked the programs again: $(cat "$work/second.err")"
if grep -q '^\[[0-9]*/[0-9]*\] ' "$work/second.err" && grep '^\[[0-9]*/[0-9]*\] ' "$work/second.err" | grep -qv 'Re-checking globbed'; then
    fail "the second run built something: $(cat "$work/second.err")"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures checks of scripts/run failed"
    exit 1
fi
