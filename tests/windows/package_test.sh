#!/bin/sh
# The Windows packages: the zip holds fwx.exe, its manual and the README in one folder; the
# installer installs silently into the wine prefix, for the user and for all users, the
# installed fwx.exe prints its version, and the uninstaller leaves nothing behind.
#   package_test.sh WINE_SH PREFIX ZIP INSTALLER VERSION
set -eu
wine_sh=$1 prefix=$2 zip=$3 installer=$4 version=$5
folder=fwx-$version-windows-x64
fail() { echo "package_test: $*" >&2; exit 1; }

listed=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
expected="$folder/ $folder/LICENSE.txt $folder/README.md $folder/fwx.exe $folder/fwx.html "
[ "$listed" = "$expected" ] || fail "the zip holds: $listed; expected: $expected"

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
files=$(cd "$installed" && ls | sort | tr '\n' ' ')
[ "$files" = "LICENSE.txt README.md fwx.exe fwx.html uninstall.exe " ] || fail "installed: $files"
answer=$("$wine_sh" "$prefix" run "$installed/fwx.exe" --version | head -n 1)
[ "$answer" = "fwx $version" ] || fail "the installed fwx.exe says: $answer"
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
