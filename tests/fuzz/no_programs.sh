#!/bin/sh
# A fuzz entry run on a class file whose programs start a shell and other
# programs ("!", "!!", `shell`, `xshell`, `winexec`, each making a file in
# the current folder): none of them is started, and the entry runs through.
#   no_programs.sh <fuzz entry> <class file>
set -u
entry=$1
seed=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/znoprog.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/run" "$work/tmp"
(cd "$work/run" && ASAN_OPTIONS=detect_leaks=0 TMPDIR="$work/tmp" timeout -k 5 120 "$entry" "$seed" >"$work/out.txt" 2>&1)
status=$?
fail=0
[ "$status" -eq 0 ] || { echo "FAIL: the entry ended with status $status: $(cat "$work/out.txt")"; fail=1; }
# winexec does not wait for its program: give one that was started time to
# make its file.
i=0
while [ -z "$(ls -A "$work/run")" ] && [ $i -lt 10 ]; do
    sleep 0.1
    i=$((i + 1))
done
left=$(ls -A "$work/run")
[ -z "$left" ] || { echo "FAIL: programs were started: $left"; fail=1; }
[ "$fail" -eq 0 ] && echo "passed"
exit $fail
