#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# What `cmake --install` writes: exactly the files its manifest lists; the
# programs stripped and running, the other names links to tavo, the manual
# pages (pointing at the documentation of their prefix) and the
# completions where man and bash-completion find them, and the data
# directory /usr/lib/tavo whatever the prefix; and what the uninstall from
# the manifest takes away again.
#
#   check-install.sh BUILD_DIR
#
# The install writes BUILD_DIR/install_manifest.txt; the one there before
# is put back at the end.
set -eu
build_arg=$1 check=install
. "$(dirname "$0")/checks-common.sh"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

# install_into PREFIX ROOT: an install with DESTDIR=ROOT; its sorted
# manifest goes to ROOT.manifest.
install_into() {
    if ! DESTDIR=$2 cmake --install "$build" --prefix "$1" >"$2.log" 2>&1; then
        cat "$2.log"
        exit 1
    fi
    sort "$manifest" >"$2.manifest"
}

root=$work/root
install_into /usr "$root"

# The manifest names every file and link written, and nothing else.
(cd "$root" && find . ! -type d | sed 's/^\.//' | sort) >"$work/written"
if ! diff -u "$root.manifest" "$work/written"; then
    fail "the manifest and the installed files differ (- manifest, + installed)"
fi

expected="/usr/bin/tavo /usr/share/man/man1/tavo.1.gz /usr/share/bash-completion/completions/tavo
    /usr/share/doc/tavo/README.md /usr/share/doc/tavo/machine-image.md /usr/share/doc/tavo/copyright
    /usr/lib/tavo/eisa.cfg"
for name in kip quoddle hasit; do
    expected="$expected /usr/bin/$name /usr/share/man/man1/$name.1.gz /usr/share/bash-completion/completions/$name"
done
programs=tavo
if [ -e "$build/tavo-capture" ]; then
    expected="$expected /usr/bin/tavo-capture /usr/share/man/man1/tavo-capture.1.gz
        /usr/share/bash-completion/completions/tavo-capture"
    programs="$programs tavo-capture"
fi
for path in $expected; do
    grep -qx "$path" "$root.manifest" || fail "$path is not installed"
done
[ -d "$root/usr/lib/tavo" ] || fail "the data directory /usr/lib/tavo is not made"

for name in kip quoddle hasit; do
    [ "$(readlink "$root/usr/bin/$name")" = tavo ] || fail "/usr/bin/$name is no link to tavo"
    [ "$(readlink "$root/usr/share/man/man1/$name.1.gz")" = tavo.1.gz ] || fail "$name.1.gz is no link to tavo.1.gz"
    [ "$(readlink "$root/usr/share/bash-completion/completions/$name")" = tavo ] ||
        fail "the completion of $name is no link to tavo's"
done

# Stripped: no symbol table and no debug sections are left.
for program in $programs; do
    sections=$(readelf -S -W "$root/usr/bin/$program")
    if echo "$sections" | grep -Eq '\.symtab|\.debug_'; then fail "/usr/bin/$program is not stripped"; fi
done
# The installed links reach the personality of their name.
help=$("$root/usr/bin/hasit" -h | sed -n 2p) || fail "the installed hasit -h failed"
case $help in "hasit   Version:"*) ;; *) fail "the installed hasit is not hasit: $help" ;; esac

# Manual pages: the source (at the prefix /usr, where it points at
# /usr/share/doc/tavo as it stands), compressed without a name or a time
# stamp so that two builds give the same bytes; man finds tavo's page under
# kip.
for program in $programs; do
    packed=$root/usr/share/man/man1/$program.1.gz
    gzip -dc "$packed" | cmp -s - "$source_dir/docs/man/$program.1" || fail "$program.1.gz is not docs/man/$program.1"
    [ "$(od -An -tx1 -j3 -N5 "$packed" | tr -d ' ')" = 0000000000 ] || fail "$program.1.gz carries a name or a time"
done
if command -v man >/dev/null; then
    page=$(man -M "$root/usr/share/man" -P cat kip 2>&1) || fail "man kip failed: $page"
    echo "$page" | tr -s ' ' | grep -q 'tavo, kip, quoddle, hasit - hardware' || fail "man kip does not show tavo's page"
else
    fail "man is missing (scripts/setup test installs it)"
fi

# bash-completion finds the completion of every name in the installed tree.
completions=$root/usr/share/bash-completion/completions
for program in $programs; do
    cmp -s "$completions/$program" "$source_dir/completions/$program" ||
        fail "the installed completion of $program is not completions/$program"
done
loader=/usr/share/bash-completion/bash_completion
if [ -r "$loader" ]; then
    for name in tavo kip quoddle hasit $(echo "$programs" | grep -o tavo-capture); do
        function=_$(echo "$name" | sed 's/^kip$\|^quoddle$\|^hasit$/tavo/; s/-/_/g')
        found=$(XDG_DATA_DIRS="$root/usr/share" bash --norc --noprofile -c '
            . "$1" && __load_completion "$2" && complete -p "$2" && shopt -s extdebug && declare -F "$3"' \
            _ "$loader" "$name" "$function" 2>&1) || true
        case $found in
        "complete -F $function $name"*"$function "*" $completions/$name") ;;
        *) fail "bash-completion does not load the installed completion of $name: $found" ;;
        esac
    done
else
    fail "bash-completion is missing (scripts/setup test installs it)"
fi

# Another prefix moves everything but the data directory; the manual pages
# point at the documentation where it is.
other=$work/other
install_into /opt/tavo-2 "$other"
outside=$(grep -v '^/opt/tavo-2/' "$other.manifest" | grep -v '^/usr/lib/tavo/' || true)
[ -z "$outside" ] || fail "with the prefix /opt/tavo-2, files outside it: $outside"
[ -x "$other/opt/tavo-2/bin/tavo" ] || fail "with the prefix /opt/tavo-2, no /opt/tavo-2/bin/tavo"
[ -d "$other/usr/lib/tavo" ] || fail "with the prefix /opt/tavo-2, no data directory /usr/lib/tavo"
for program in $programs; do
    page=$(gzip -dc "$other/opt/tavo-2/share/man/man1/$program.1.gz")
    case $page in
    *"/usr/share/doc/"*) fail "$program(1) at the prefix /opt/tavo-2 points at /usr/share/doc" ;;
    *'.BR /opt/tavo\-2/share/doc/tavo/machine\-image.md .'*) ;;
    *) fail "$program(1) at the prefix /opt/tavo-2 does not point at /opt/tavo-2/share/doc/tavo" ;;
    esac
    [ -r "$other/opt/tavo-2/share/doc/tavo/machine-image.md" ] || fail "no machine-image.md where $program(1) points"
done

# The uninstall from the manifest takes every file away, and the
# directories the project alone has once empty; a file someone else put
# into the data directory stays, and the directory with it.
uninstall() {
    if ! DESTDIR=$1 cmake -DMANIFEST="$manifest" -P "$source_dir/cmake/uninstall.cmake" >"$1.uninstall.log" 2>&1; then
        cat "$1.uninstall.log"
        fail "the uninstall from $1's manifest failed"
    fi
}
install_into /usr "$root"
uninstall "$root"
left=$(cd "$root" && find . ! -type d)
[ -z "$left" ] || fail "the uninstall left files behind: $left"
left=$(cd "$root" && find . -type d -name tavo)
[ -z "$left" ] || fail "the uninstall left the project's directories behind: $left"
install_into /opt/tavo-2 "$other"
echo "local names" >"$other/usr/lib/tavo/local.cfg"
uninstall "$other"
left=$(cd "$other" && find . ! -type d)
[ "$left" = ./usr/lib/tavo/local.cfg ] || fail "the uninstall at /opt/tavo-2 left or took: $left"
[ ! -e "$other/opt/tavo-2/share/doc/tavo" ] || fail "the uninstall at /opt/tavo-2 left share/doc/tavo"

if [ "$failures" -ne 0 ]; then
    echo "$failures checks of the installed tree failed"
    exit 1
fi
