#!/bin/sh
# The Windows packages: the zip holds fwx.exe, fwx-pack.exe and fwx-station.exe, their manuals,
# the README and (with "dos") FWX.EXE in dos/, in one folder; the installer installs the same silently into
# the wine prefix, for the user and for all users; the installed fwx.exe prints its version,
# the installed fwx-pack.exe packs a copy of it (over a file that is there) and reads what
# FWX.EXE carries, and the uninstaller leaves nothing behind.
#   package_test.sh WINE_SH PREFIX ZIP INSTALLER VERSION [dos]
set -eu
wine_sh=$1 prefix=$2 zip=$3 installer=$4 version=$5 dos=${6:-}
folder=fwx-$version-windows-x64
fail() { echo "package_test: $*" >&2; exit 1; }

listed=$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ')
expected="$folder/ $folder/LICENSE.txt $folder/README.md "
[ -n "$dos" ] && expected="$expected$folder/dos/ $folder/dos/FWX.EXE "
expected="$expected$folder/fwx-pack.exe $folder/fwx-pack.html $folder/fwx-station.exe "
expected="$expected$folder/fwx-station.html $folder/fwx.exe $folder/fwx.html "
[ "$listed" = "$expected" ] || fail "the zip holds: $listed; expected: $expected"
# fwx.html is the Windows manual.
unzip -p "$zip" "$folder/fwx.html" | grep -q 'APPDATA' || fail "fwx.html is not the Windows manual"

# Installed for the current user into a folder of the test's own, in the prefix.
target='C:\fwx-package-test'
installed="$prefix/drive_c/fwx-package-test"
rm -rf "$installed"
path_of_user() {
    "$wine_sh" "$prefix" run reg query 'HKCU\Environment' /v Path 2>/dev/null | tr -d '\r' |
        sed -n 's/.*REG_[A-Z_]*SZ *//p'
}
path_before=$(path_of_user)
"$wine_sh" "$prefix" run "$installer" /S /CurrentUser /PATH "/D=$target"
files=$(cd "$installed" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
expected="./LICENSE.txt ./README.md "
[ -n "$dos" ] && expected="$expected./dos/FWX.EXE "
expected="$expected./fwx-pack.exe ./fwx-pack.html ./fwx-station.exe ./fwx-station.html "
expected="$expected./fwx.exe ./fwx.html ./uninstall.exe "
[ "$files" = "$expected" ] || fail "installed: $files; expected: $expected"
answer=$("$wine_sh" "$prefix" run "$installed/fwx.exe" --version | head -n 1)
[ "$answer" = "fwx $version" ] || fail "the installed fwx.exe says: $answer"
answer=$("$wine_sh" "$prefix" run "$installed/fwx-station.exe" --version | tr -d '\r')
[ "$answer" = "fwx-station $version" ] || fail "the installed fwx-station.exe says: $answer"

# The installed fwx-pack.exe carries a release into a copy of fwx.exe, twice into one file (a
# file that is there is replaced), and reads what the copy and FWX.EXE carry.
payload=$(cd "$(dirname "$0")/../payload" && pwd)
copy="$prefix/drive_c/fwx-pack-copy.exe"
for label in first second; do
    "$wine_sh" "$prefix" run "$installed/fwx-pack.exe" "--label=$label" "$payload/loader.hex" \
        "$payload/modemcode.hex" "$installed/fwx.exe" "$copy" >/dev/null ||
        fail "fwx-pack.exe did not pack the $label time"
done
shown=$("$wine_sh" "$prefix" run "$installed/fwx-pack.exe" --show "$copy" | tr -d '\r')
rm -f "$copy"
case "$shown" in *second*) ;; *) fail "the packed copy carries: $shown" ;; esac
if [ -n "$dos" ]; then
    "$wine_sh" "$prefix" run "$installed/fwx-pack.exe" --show "$installed/dos/FWX.EXE" |
        grep -q 'modem code CRC-16' || fail "fwx-pack.exe cannot read dos/FWX.EXE"
fi
case ";$(path_of_user);" in
*";$target;"*) ;;
*) fail "the user's PATH lacks $target: $(path_of_user)" ;;
esac

# The uninstaller, run by hand without naming the mode, removes the install it belongs to: it
# copies itself away and returns at once, and its copy removes the folder and the Apps entry.
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\fwx'
has_key() { "$wine_sh" "$prefix" run reg query "$1\\$uninstall_key" >/dev/null 2>&1; }
uninstall() {
    "$wine_sh" "$prefix" run "$installed/uninstall.exe" /S
    for _ in $(seq 1 100); do
        [ -e "$installed" ] || has_key "$1" || break
        sleep 0.1
    done
    [ ! -e "$installed" ] || fail "left behind: $(ls -A "$installed" | tr '\n' ' ')"
    ! has_key "$1" || fail "the Apps entry stays in $1"
}
has_key HKCU || fail "no Apps entry for the user"
uninstall HKCU
# The PATH is as it was, but for an empty one the installer made.
path_after=$(path_of_user)
[ "$path_after" = "$path_before" ] || fail "the user's PATH was '$path_before', is '$path_after'"

# The same for all users (wine's user is an administrator).
"$wine_sh" "$prefix" run "$installer" /S /AllUsers "/D=$target"
[ -e "$installed/fwx.exe" ] || fail "not installed for all users"
has_key HKLM || fail "no Apps entry for all users"
uninstall HKLM
echo "package_test: zip and installer as expected"
