#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Every manual page given renders without a single groff warning (-ww
# turns every kind of warning on), and man shows it from the source tree.
set -u
if ! command -v groff >/dev/null; then
    echo "groff is missing (scripts/setup test installs it)" >&2
    exit 1
fi
status=0
for page in "$@"; do
    if ! warnings=$(groff -man -ww -z "$page" 2>&1); then
        echo "$page: groff failed"
        status=1
    fi
    if [ -n "$warnings" ]; then
        printf '%s:\n%s\n' "$page" "$warnings"
        status=1
    fi
    # As the README has the reader look at it before installing.
    if ! shown=$(MANPAGER=cat man -l "$page" 2>&1) || [ -z "$shown" ]; then
        printf '%s: man -l failed:\n%s\n' "$page" "$shown"
        status=1
    fi
done
exit $status
