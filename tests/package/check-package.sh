#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package: the installed tree at the prefix /usr, with the
# Debian files only the package has, nothing more or less, owned by root
# with the usual modes; its control fields with the run-time dependencies
# computed and a description; its copyright and changelog; the programs
# stripped with their debug information in the -dbgsym package, whose
# md5sums dpkg --verify checks file by file; lintian without an error or a
# warning on either; a second pack of the same build giving the same bytes;
# and dpkg installs and removes both without leaving a file behind.
#
#   check-package.sh BUILD_DIR              builds the package with cpack and checks it
#   check-package.sh BUILD_DIR PACKAGE.deb  checks a package cpack -G DEB has built
#
# TAVO_HARDENED=0 says the build is no release build (a sanitizer or Debug
# build, without the hardening flags): lintian and the second pack, which
# hold the package to Debian's rules, are then left to the release build.
#
# Installing and packing write BUILD_DIR/install_manifest.txt; the one
# there before is put back at the end.
set -eu
build_arg=$1 check=package
. "$(dirname "$0")/checks-common.sh"

source_dir=$(cd "$(dirname "$0")/../.." && pwd)

# pack DIR: cpack -G DEB into DIR; prints the .deb's path.
pack() {
    if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$1") >"$1.log" 2>&1; then
        cat "$1.log" >&2
        exit 1
    fi
    ls "$1"/*.deb
}
# ddeb_of DEB: the -dbgsym package beside it.
ddeb_of() { echo "$(dirname "$1")/$(basename "$1" | sed 's/^\([^_]*\)_/\1-dbgsym_/; s/\.deb$/.ddeb/')"; }

if [ $# -ge 2 ]; then
    deb=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
else
    deb=$(pack "$work/out")
fi
ddeb=$(ddeb_of "$deb")
[ -f "$deb" ] || { echo "no package $deb"; exit 1; }
[ -f "$ddeb" ] || { echo "no debug symbol package $ddeb"; exit 1; }

# The contents as "type path [link target]", directories without their
# trailing slash; the same for the tree that cmake --install writes, with
# the files only the package has: Debian's changelog and lintian's
# overrides.
contents() {
    dpkg-deb -c "$1" | awk '{ path = $6; sub(/^\.\//, "/", path); sub(/\/$/, "", path);
        if (path != "") print substr($1, 1, 1), path, ($7 == "->" ? $8 : "") }' | sed 's/ $//' | sort
}
contents "$deb" >"$work/contents"
if ! DESTDIR=$work/tree cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    exit 1
fi
{
    (cd "$work/tree" && find . -mindepth 1 -printf '%y %p %l\n') | sed 's/^f /- /; s/ \./ /; s/ $//'
    printf '%s\n' '- /usr/share/doc/tavo/changelog.Debian.gz' 'd /usr/share/lintian' \
        'd /usr/share/lintian/overrides' '- /usr/share/lintian/overrides/tavo'
} | sort >"$work/tree-contents"
if ! diff -u "$work/tree-contents" "$work/contents"; then
    fail "the package and the installed tree differ (- installed and Debian's files, + package)"
fi
grep -qx -- '- /usr/bin/tavo' "$work/contents" || fail "no /usr/bin/tavo in the package"

# Owned by root; directories and programs 0755, other files 0644; the same
# in the -dbgsym package, whose debug files are no programs.
for package in "$deb" "$ddeb"; do
    dpkg-deb -c "$package" | awk -v package="${package##*/}" '
        $2 != "root/root" { print "FAIL: " package ": " $6 " is owned by " $2; bad = 1 }
        /^d/ && $1 != "drwxr-xr-x" { print "FAIL: " package ": directory " $6 " has mode " $1; bad = 1 }
        /^-/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" { print "FAIL: " package ": program " $6 " has mode " $1; bad = 1 }
        /^-/ && $6 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--" { print "FAIL: " package ": file " $6 " has mode " $1; bad = 1 }
        END { exit bad }' || failures=$((failures + 1))
done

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
for name in Package Version Architecture Depends Section; do
    value=$(field "$ddeb" $name)
    case $name in
    Package) expected=tavo-dbgsym ;;
    Depends) expected="tavo (= $version)" ;;
    Section) expected=debug ;;
    *) expected=$(field "$deb" $name) ;;
    esac
    [ "$value" = "$expected" ] || fail "the -dbgsym package's $name is $value, not $expected"
done

# The copyright and the changelog: the sources', the changelog compressed
# without a name or a time and with the package's version on top; the
# -dbgsym package's documents are the main package's.
dpkg-deb -x "$deb" "$work/unpacked"
dpkg-deb -x "$ddeb" "$work/debug"
doc=$work/unpacked/usr/share/doc/tavo
cmp -s "$doc/copyright" "$source_dir/packaging/copyright" || fail "the copyright file is not packaging/copyright"
gzip -dc "$doc/changelog.Debian.gz" | cmp -s - "$source_dir/packaging/changelog" ||
    fail "changelog.Debian.gz is not packaging/changelog"
[ "$(od -An -tx1 -j3 -N5 "$doc/changelog.Debian.gz" | tr -d ' ')" = 0000000000 ] ||
    fail "changelog.Debian.gz carries a name or a time"
top=$(sed -n '1s/^tavo (\([^)]*\)).*/\1/p' "$source_dir/packaging/changelog")
[ "$top" = "$version" ] || fail "the changelog's latest entry is version $top, the package's $version"
[ "$(readlink "$work/debug/usr/share/doc/tavo-dbgsym")" = tavo ] ||
    fail "the -dbgsym package's documents are not a link to the main package's"

# Programs stripped of their symbols, debug sections and the compiler's
# notes, each with its debug information, compressed, in the -dbgsym
# package under its build ID, where the debugger looks.
for program in "$work"/unpacked/usr/bin/*; do
    [ -L "$program" ] && continue
    name=${program##*/}
    sections=$(readelf -S -W "$program")
    if echo "$sections" | grep -Eq '\.symtab|\.debug_|\.comment'; then fail "$name is not stripped"; fi
    echo "$sections" | grep -q '\.gnu_debuglink' || fail "$name has no link to its debug information"
    id=$(readelf -n "$program" | sed -n 's/.*Build ID: *//p')
    split=$work/debug/usr/lib/debug/.build-id/$(echo "$id" | cut -c1-2)/$(echo "$id" | cut -c3-).debug
    if [ -z "$id" ] || ! readelf -S -W "$split" 2>/dev/null | grep -q '\.debug_info.* [A-Z]*C[A-Z]* '; then
        fail "no compressed debug information for $name (build ID ${id:-none}) in the -dbgsym package"
    fi
done

# lintian, as a Debian administrator would run it: no error, no warning,
# and none of the hardening or stripping notes (every tag overridden says
# why in packaging/lintian-overrides).
release=${TAVO_HARDENED:-1}
if [ "$release" = 0 ]; then
    echo "not a release build: lintian and the second pack are left to the release build"
elif command -v lintian >/dev/null; then
    status=0
    tags=$(lintian --display-info --fail-on error,warning "$deb" "$ddeb" 2>&1) || status=$?
    tags=$(echo "$tags" | grep -v '^running with root privileges' || true)
    [ "$status" -eq 0 ] || fail "lintian (status $status): $tags"
    case $tags in
    *hardening-* | *binary-has-unneeded-section*) fail "lintian: $tags" ;;
    esac
else
    fail "lintian is missing (scripts/setup test installs it)"
fi

# dpkg installs both into an empty system, verifies every file of each
# against its md5sums (a damaged debug file shows), and removes them
# without a trace.
system=$work/system
mkdir -p "$system/var/lib/dpkg/info" "$system/var/lib/dpkg/updates"
: >"$system/var/lib/dpkg/status"
if dpkg --root="$system" --force-depends --log=/dev/null -i "$deb" "$ddeb" >"$work/dpkg.log" 2>&1; then
    [ "$("$system/usr/bin/kip" -h | sed -n 2p | cut -c1-14)" = "kip   Version:" ] || fail "the packaged kip is not kip"
    for package in tavo tavo-dbgsym; do
        listed=$(sed 's/^[0-9a-f]*  /\//' "$system/var/lib/dpkg/info/$package.md5sums" | sort)
        files=$(dpkg-query --admindir="$system/var/lib/dpkg" -L "$package" |
            while read -r path; do [ -f "$system$path" ] && [ ! -L "$system$path" ] && echo "$path"; done | sort)
        [ "$listed" = "$files" ] || fail "$package's md5sums do not list its files: $listed / $files"
        problems=$(dpkg --root="$system" --verify "$package" 2>&1) || fail "dpkg --verify $package: $problems"
        [ -z "$problems" ] || fail "dpkg --verify $package: $problems"
    done
    damaged=$(find "$system/usr/lib/debug" -name '*.debug' | head -n 1)
    printf x >>"$damaged"
    problems=$(dpkg --root="$system" --verify tavo-dbgsym 2>&1 || true)
    case $problems in
    "??5??????"*" ${damaged#"$system"}") ;;
    *) fail "dpkg --verify does not see a damaged debug file: $problems" ;;
    esac
    dpkg --root="$system" --log=/dev/null -r tavo-dbgsym tavo >>"$work/dpkg.log" 2>&1 ||
        fail "dpkg -r failed: $(cat "$work/dpkg.log")"
    left=$(cd "$system" && find . -mindepth 1 ! -path './var*')
    [ -z "$left" ] || fail "dpkg -r left behind: $left"
else
    fail "dpkg -i failed: $(cat "$work/dpkg.log")"
fi

# A second pack of the same build: the same bytes, both packages.
if [ "$release" != 0 ]; then
    again=$(pack "$work/again")
    cmp "$deb" "$again" || fail "two packs of one build give different .deb files"
    cmp "$ddeb" "$(ddeb_of "$again")" || fail "two packs of one build give different -dbgsym packages"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures checks of the package failed"
    exit 1
fi
