# SPDX-License-Identifier: GPL-2.0-or-later
# What both checks of the installed files share, sourced after setting
# $build_arg (the build directory) and $check (a name for the scratch
# directory): $build, $work, the manifest kept and put back at the end, and
# fail(), which counts.
build=$(cd "$build_arg" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tavo-$check-XXXXXX")
manifest=$build/install_manifest.txt
if [ -f "$manifest" ]; then cp -p "$manifest" "$work/kept-manifest"; fi
cleanup() {
    if [ -f "$work/kept-manifest" ]; then cp -p "$work/kept-manifest" "$manifest"; else rm -f "$manifest"; fi
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
