#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package: the installed tree at the prefix /usr, nothing more
# or less, owned by root with the usual modes; its control fields with the
# run-time dependencies computed and a description; the programs stripped
# with their debug information in the -dbgsym package; and dpkg installs
# and removes it without leaving a file behind.
#
#   check-package.sh BUILD_DIR              builds the package with cpack and checks it
#   check-package.sh BUILD_DIR PACKAGE.deb  checks a package cpack -G DEB has built
#
# Installing and packing write BUILD_DIR/install_manifest.txt; the one
# there before is put back at the end.
set -eu
build_arg=$1 check=package
. "$(dirname "$0")/checks-common.sh"

if [ $# -ge 2 ]; then
    deb=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
else
    if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1; then
        cat "$work/cpack.log"
        exit 1
    fi
    deb=$(ls "$work"/out/*.deb)
fi
ddeb=$(dirname "$deb")/$(basename "$deb" | sed 's/^\([^_]*\)_/\1-dbgsym_/; s/\.deb$/.ddeb/')
[ -f "$deb" ] || { echo "no package $deb"; exit 1; }

# The contents as "type path [link target]", directories without their
# trailing slash; the same for the tree that cmake --install writes.
dpkg-deb -c "$deb" | awk '{ path = $6; sub(/^\.\//, "/", path); sub(/\/$/, "", path);
    print substr($1, 1, 1), path, ($7 == "->" ? $8 : "") }' | sort >"$work/contents"
if ! DESTDIR=$work/tree cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    exit 1
fi
(cd "$work/tree" && find . -mindepth 1 -printf '%y %p %l\n') |
    sed 's/^f /- /; s/^d /d /; s/^l /l /; s/ \./ /; s/ $//' | sort >"$work/tree-contents"
sed 's/ $//' "$work/contents" >"$work/contents-trimmed"
if ! diff -u "$work/tree-contents" "$work/contents-trimmed"; then
    fail "the package and the installed tree differ (- installed, + package)"
fi
grep -qx -- '- /usr/bin/tavo' "$work/contents-trimmed" || fail "no /usr/bin/tavo in the package"

# Owned by root; directories and programs 0755, other files 0644.
dpkg-deb -c "$deb" | awk '
    $2 != "root/root" { print "FAIL: " $6 " is owned by " $2; bad = 1 }
    /^d/ && $1 != "drwxr-xr-x" { print "FAIL: directory " $6 " has mode " $1; bad = 1 }
    /^-/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" { print "FAIL: program " $6 " has mode " $1; bad = 1 }
    /^-/ && $6 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--" { print "FAIL: file " $6 " has mode " $1; bad = 1 }
    END { exit bad }' || failures=$((failures + 1))

# Control fields.
field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$deb" Package)" = tavo ] || fail "Package is $(field "$deb" Package)"
version=$(field "$deb" Version)
case $(basename "$deb") in "tavo_${version}_"*) ;; *) fail "Version $version is not the file's" ;; esac
[ "$(field "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is $(field "$deb" Architecture)"
[ "$(field "$deb" Section)" = admin ] || fail "Section is $(field "$deb" Section)"
[ -n "$(field "$deb" Maintainer)" ] || fail "no Maintainer"
depends=$(field "$deb" Depends)
for library in libc6 libelf1 libstdc++6; do
    case ", $depends" in
    *", $library (>= "*) ;;
    *) fail "Depends lacks $library with its version: $depends" ;;
    esac
done
description=$(field "$deb" Description)
summary=$(echo "$description" | head -n 1)
[ -n "$summary" ] || fail "no summary in Description"
[ "$(echo "$description" | wc -l)" -ge 3 ] || fail "no long description: $description"

# Programs stripped, each with its debug information in the -dbgsym package
# under its build ID, where the debugger looks.
[ -f "$ddeb" ] || fail "no debug symbol package $ddeb"
dpkg-deb -x "$deb" "$work/unpacked"
[ -f "$ddeb" ] && dpkg-deb -x "$ddeb" "$work/debug"
for program in "$work"/unpacked/usr/bin/*; do
    [ -L "$program" ] && continue
    name=${program##*/}
    sections=$(readelf -S -W "$program")
    if echo "$sections" | grep -Eq '\.symtab|\.debug_'; then fail "$name is not stripped"; fi
    echo "$sections" | grep -q '\.gnu_debuglink' || fail "$name has no link to its debug information"
    id=$(readelf -n "$program" | sed -n 's/.*Build ID: *//p')
    split=$work/debug/usr/lib/debug/.build-id/$(echo "$id" | cut -c1-2)/$(echo "$id" | cut -c3-).debug
    if [ -z "$id" ] || ! readelf -S -W "$split" 2>/dev/null | grep -q '\.debug_info'; then
        fail "no debug information for $name (build ID ${id:-none}) in the -dbgsym package"
    fi
done
[ -f "$ddeb" ] && { [ "$(field "$ddeb" Depends)" = "tavo (= $version)" ] || fail "the -dbgsym package depends on $(field "$ddeb" Depends)"; }

# dpkg installs it into an empty system and removes it without a trace.
system=$work/system
mkdir -p "$system/var/lib/dpkg/info" "$system/var/lib/dpkg/updates"
: >"$system/var/lib/dpkg/status"
if dpkg --root="$system" --force-depends --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1; then
    [ "$("$system/usr/bin/kip" -h | sed -n 2p | cut -c1-14)" = "kip   Version:" ] || fail "the packaged kip is not kip"
    dpkg --root="$system" --log=/dev/null -r tavo >>"$work/dpkg.log" 2>&1 || fail "dpkg -r failed: $(cat "$work/dpkg.log")"
    left=$(cd "$system" && find . -mindepth 1 ! -path './var*')
    [ -z "$left" ] || fail "dpkg -r left behind: $left"
else
    fail "dpkg -i failed: $(cat "$work/dpkg.log")"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures checks of the package failed"
    exit 1
fi
