#!/usr/bin/env bash
# Installs the build with `cmake --install` into a temporary DESTDIR and checks the tree a
# package would hold: exactly the expected files, programs that answer --help and --version
# without a display, a valid desktop entry whose program and icon are installed, icons of
# the sizes their folders name, manual pages with their sections, and the folder options.
#
#   installed_tree_test.sh BUILD_DIR VERSION
set -uo pipefail
build=$1
version=$2
root=$(mktemp -d "${TMPDIR:-/tmp}/kvelt-install-XXXXXX")
trap 'rm -rf "$root"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

DESTDIR="$root/dest" cmake --install "$build" --prefix /usr >"$root/install.log" 2>&1 ||
  { cat "$root/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }
usr="$root/dest/usr"

# Exactly these files, nothing stray (no libraries, headers or test programs).
expected=$(cat <<LIST
bin/kvelt
bin/kvelt-cli
bin/kvelt-meter-sim
lib/systemd/system/kvelt-collect@.service
lib/systemd/system/kvelt-collect@.timer
lib/sysusers.d/kvelt.conf
lib/tmpfiles.d/kvelt.conf
share/applications/kvelt.desktop
share/doc/kvelt/changelog.gz
share/doc/kvelt/copyright
share/doc/kvelt/examples/faults.json
share/doc/kvelt/examples/seasons.json
share/doc/kvelt/examples/three-meters.json
share/icons/hicolor/128x128/apps/kvelt.png
share/icons/hicolor/16x16/apps/kvelt.png
share/icons/hicolor/22x22/apps/kvelt.png
share/icons/hicolor/24x24/apps/kvelt.png
share/icons/hicolor/256x256/apps/kvelt.png
share/icons/hicolor/32x32/apps/kvelt.png
share/icons/hicolor/48x48/apps/kvelt.png
share/icons/hicolor/64x64/apps/kvelt.png
share/icons/hicolor/scalable/apps/kvelt.svg
share/man/man1/kvelt-cli.1.gz
share/man/man1/kvelt-meter-sim.1.gz
share/man/man1/kvelt.1.gz
LIST
)
actual=$(cd "$root/dest" && find . -type f -o -type l | sed 's|^\./usr/||; s|^\./|OUTSIDE /usr: |' | LC_ALL=C sort)
[ "$actual" = "$(LC_ALL=C sort <<<"$expected")" ] ||
  fail "installed files differ:
$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual"))"

# The programs, with no display at hand: --help and --version never open a window.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }
for program in kvelt kvelt-cli kvelt-meter-sim; do
  [ -x "$usr/bin/$program" ] || { fail "$program is not executable"; continue; }
  out=$(run timeout 20 "$usr/bin/$program" --version); status=$?
  [ $status -eq 0 ] && [ "$out" = "$program $version" ] ||
    fail "$program --version: status $status, '$out' (expected '$program $version')"
  out=$(run timeout 20 "$usr/bin/$program" --help); status=$?
  [ $status -eq 0 ] && [ "$(head -n 1 <<<"$out")" = "Usage:" ] &&
    grep -q "^  $program --help | --version$" <<<"$out" ||
    fail "$program --help: status $status, output:
$out"
  run timeout 20 "$usr/bin/$program" --folder >/dev/null 2>&1; status=$?
  [ $status -eq 64 ] || fail "$program --folder (no value): status $status, expected 64"
done
# Without a display the window program ends with one line that says so, whatever the options.
for arguments in "" "--no-such-option"; do
  # shellcheck disable=SC2086
  err=$(run timeout 20 "$usr/bin/kvelt" $arguments 2>&1 >/dev/null); status=$?
  [ $status -eq 69 ] && [ "$(wc -l <<<"$err")" -eq 1 ] && grep -q '^kvelt: no display' <<<"$err" ||
    fail "kvelt $arguments without a display: status $status, standard error:
$err"
done
# An unknown option may be one of Qt's, which only Qt can tell once it has a display: the
# window program then checks what Qt has left.
for arguments in "--no-such-option" "-platform offscreen --folder" "-style fusion stray"; do
  # shellcheck disable=SC2086
  QT_QPA_PLATFORM=offscreen timeout 20 "$usr/bin/kvelt" $arguments >/dev/null 2>&1; status=$?
  [ $status -eq 64 ] || fail "kvelt $arguments: status $status, expected 64"
done

# The desktop entry: valid, its program installed, its icon in the theme.
entry="$usr/share/applications/kvelt.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate found problems"
for key in 'Name=' 'Name\[ru\]=' 'Comment=' 'Icon=kvelt$' 'Terminal=false$' 'Categories=' \
           'Exec=kvelt --user-folder$'; do
  grep -q "^$key" "$entry" || fail "desktop entry lacks ^$key"
done

# Each PNG is as large as its folder says (width and height in the IHDR chunk).
for png in "$usr"/share/icons/hicolor/*x*/apps/kvelt.png; do
  size=$(basename "$(dirname "$(dirname "$png")")"); size=${size%%x*}
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
  read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$png")
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "$png is ${width}x$height"
done
grep -q '<svg' "$usr/share/icons/hicolor/scalable/apps/kvelt.svg" || fail "the SVG icon is no SVG"

# Manual pages: compressed, with the sections an operator looks for and the version.
for page in kvelt kvelt-cli kvelt-meter-sim; do
  text=$(gzip -dc "$usr/share/man/man1/$page.1.gz") || { fail "$page.1.gz is not gzip"; continue; }
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' ENVIRONMENT FILES EXAMPLES; do
    grep -q "^\.SH $section$" <<<"$text" || fail "$page(1) lacks the section $section"
  done
  grep -q "\"kvelt $version\"" <<<"$text" || fail "$page(1) does not carry version $version"
done
gzip -dc "$usr/share/doc/kvelt/changelog.gz" | head -n 1 | grep -q "^kvelt ($version) " ||
  fail "the changelog does not start with version $version"

# The folder options: made on first use and worked in (the read saves the settings before it
# finds no line), nothing left in the current folder; a file in the way refused.
data="$root/home/.local/share"
mkdir -p "$root/home" "$root/cwd"
(cd "$root/cwd" && HOME="$root/home" XDG_DATA_HOME= KVELT_COM1="$root/no-line" timeout 60 \
  "$usr/bin/kvelt-cli" read --user-folder --port COM1 --speed 9600 --modem 03 >/dev/null 2>&1)
status=$?
[ $status -eq 100 ] || fail "kvelt-cli read without a line: status $status, expected 100"
[ "$(stat -c %s "$data/kvelt/kvelt.ini" 2>/dev/null)" = 112 ] ||
  fail "kvelt-cli --user-folder left no settings in $data/kvelt"
[ -z "$(ls -A "$root/cwd")" ] || fail "kvelt-cli --user-folder wrote into the current folder"
touch "$root/plain"
timeout 20 "$usr/bin/kvelt-cli" scan --folder "$root/plain/sub" >/dev/null 2>&1; status=$?
[ $status -eq 73 ] || fail "kvelt-cli --folder under a file: status $status, expected 73"
QT_QPA_PLATFORM=offscreen "$usr/bin/kvelt" --folder "$root/window/site" >/dev/null 2>&1 &
window=$!
for _ in $(seq 100); do [ -d "$root/window/site" ] && break; sleep 0.1; done
kill "$window" 2>/dev/null; wait "$window" 2>/dev/null
[ -d "$root/window/site" ] || fail "kvelt --folder did not make its folder"

[ $failures -eq 0 ] && echo "installed tree in order"
exit $((failures > 0))
