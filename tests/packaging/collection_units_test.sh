#!/usr/bin/env bash
# Installs the build with `cmake --install` into a temporary root and runs the package's
# postinst on it (DPKG_ROOT): the sysusers.d and tmpfiles.d entries it applies there
# (systemd-sysusers --root, systemd-tmpfiles --root --create) make the kvelt user in dialout,
# its group and /var/lib/kvelt owned by it; systemd-analyze verify then checks the collection
# units against that tree, their program included. The postrm keeps the folder on remove and
# on a purge while it holds files.
#
#   collection_units_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
scripts=$2/packaging/debian
for tool in systemd-sysusers systemd-tmpfiles systemd-analyze; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (Debian package systemd)"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/kvelt-units-XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }

# A base system's accounts: root, and dialout as Debian's base-passwd makes it.
mkdir -p "$root/etc"
printf 'root:x:0:0:root:/root:/bin/bash\n' >"$root/etc/passwd"
printf 'root:x:0:\ndialout:x:20:\n' >"$root/etc/group"

out=$(DPKG_ROOT="$root" sh "$scripts/postinst" configure 2>&1) || fail "postinst configure: $out"
user=$(grep '^kvelt:' "$root/etc/passwd")
IFS=: read -r _ _ uid gid _ home shell <<<"$user"
[ -n "$user" ] || fail "no user kvelt in $(cat "$root/etc/passwd")"
[ "$home" = /var/lib/kvelt ] || fail "kvelt's home is '$home'"
[ "$shell" = /usr/sbin/nologin ] || fail "kvelt may log in: shell '$shell'"
[ "$uid" -lt 1000 ] 2>/dev/null || fail "kvelt is no system user: uid '$uid'"
grep -q "^kvelt:x:$gid:" "$root/etc/group" || fail "no group kvelt of gid $gid"
grep -Eq '^dialout:x:20:(.*,)?kvelt(,.*)?$' "$root/etc/group" || fail "kvelt is not in dialout: $(grep ^dialout: "$root/etc/group")"

[ -d "$root/var/lib/kvelt" ] || fail "/var/lib/kvelt was not made"
[ "$(stat -c '%u:%g %a' "$root/var/lib/kvelt" 2>/dev/null)" = "$uid:$gid 750" ] ||
  fail "/var/lib/kvelt is $(stat -c '%u:%g %a' "$root/var/lib/kvelt" 2>&1), expected $uid:$gid 750"
# Configured again (an upgrade), nothing changes.
DPKG_ROOT="$root" sh "$scripts/postinst" configure >/dev/null 2>&1 &&
  [ "$(cat "$root/etc/passwd" "$root/etc/group" | grep -c '^kvelt:')" = 2 ] ||
  fail "a second configure changed the accounts"

# The units against the tree: systemd's own units beside them, as on the installed system.
cp -rn /usr/lib/systemd/system/. "$root/usr/lib/systemd/system/"
out=$(systemd-analyze verify --man=no --root="$root" kvelt-collect@tp1.service kvelt-collect@tp1.timer 2>&1)
status=$?
[ $status -eq 0 ] && [ -z "$out" ] || fail "systemd-analyze verify (status $status): $out"
# The manual page the units name is installed.
[ -f "$root/usr/share/man/man1/kvelt-cli.1.gz" ] || fail "the units' man:kvelt-cli(1) is not installed"

# Remove keeps the folder; purge keeps it while a line's files are in it, then removes it.
mkdir -p "$root/var/lib/kvelt/tp1"
DPKG_ROOT="$root" sh "$scripts/postrm" remove || fail "postrm remove"
DPKG_ROOT="$root" sh "$scripts/postrm" purge || fail "postrm purge"
[ -d "$root/var/lib/kvelt/tp1" ] || fail "a purge removed a line's folder"
rmdir "$root/var/lib/kvelt/tp1"
DPKG_ROOT="$root" sh "$scripts/postrm" remove && [ -d "$root/var/lib/kvelt" ] || fail "postrm remove took the folder"
DPKG_ROOT="$root" sh "$scripts/postrm" purge && [ ! -e "$root/var/lib/kvelt" ] || fail "a purge left the empty folder"
grep -q '^kvelt:' "$root/etc/passwd" || fail "a purge removed the user"

[ $failures -eq 0 ] && echo "collection units in order"
exit $((failures > 0))
