#!/bin/sh
# The Windows build's tests under wine, in the build folder's private prefix that the
# wine_prefix fixture makes and removes:
#   wine.sh PREFIX setup | cleanup | run PROGRAM [ARGUMENT...]
set -eu
prefix=$1
what=$2
shift 2
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEARCH=win64
# The server's socket folder is made under TMPDIR: inside the prefix, it goes with it.
export TMPDIR="$prefix/tmp"
# No runtime installers, no display: the prefix has what a console program needs. No menu
# entries either: the installer's shortcuts would become the desktop's, in the user's home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" DISPLAY=
case "$what" in
setup)
    [ -d "$prefix" ] && { wineserver -k 2>/dev/null || true; rm -rf "$prefix"; }
    mkdir -p "$TMPDIR"
    # One server for the whole suite: it stays until cleanup ends it.
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot -i </dev/null >/dev/null 2>&1
    ;;
cleanup)
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$prefix"
    ;;
run)
    exec wine "$@"
    ;;
*)
    echo "wine.sh: setup, cleanup or run" >&2
    exit 2
    ;;
esac
