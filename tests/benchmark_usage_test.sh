#!/usr/bin/env bash
# ./benchmark answers --help and refuses an unknown benchmark before it installs or builds
# anything: it runs here with a PATH that holds only what the answer needs, so reaching the
# package check or the build would fail.
set -u
source_dir=$1
tools=$(mktemp -d)
trap 'rm -rf "$tools"' EXIT
for tool in bash sed dirname; do ln -s "$(command -v "$tool")" "$tools/$tool"; done

help=$(PATH=$tools bash "$source_dir/benchmark" --help) || { echo "--help failed"; exit 1; }
grep -q '\./benchmark archive' <<<"$help" || { echo "--help does not name the archive benchmark"; exit 1; }

PATH=$tools bash "$source_dir/benchmark" nope >/dev/null 2>&1
status=$?
[ "$status" -eq 2 ] || { echo "an unknown benchmark ended with $status, not 2"; exit 1; }
echo "ok"
