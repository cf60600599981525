#!/bin/sh
# Runs one end-to-end transcript test.
#   run_do.sh <zanto binary> <path/to/name.do> <scratch root>
# The do-file's folder is copied to a fresh scratch folder, `zanto -b do name.do`
# runs there, and the log it writes is compared with name.log beside the
# do-file after masking what truly varies (the scratch path, dates, times).
# An optional name.exit holds the expected exit status (default 0); an
# optional name.flags holds the start-up switches (default -q: no banner); an
# optional name.setup is a shell script sourced in the scratch folder before
# the run (it may make files and export variables; $zanto names the binary).
set -eu
zanto=$1; dofile=$2; root=$3
name=$(basename "$dofile" .do)
srcdir=$(cd "$(dirname "$dofile")" && pwd)
# The scratch folder has a path of fixed length wherever the checkout lies, so
# that lines showing a path wrap the same way in every run.
mkdir -p "$root"
work=$(mktemp -d /tmp/zdo.XXXXXXXX)
cp -R "$srcdir/." "$work/"
rm -f "$work/$name.log"
expected_exit=0
[ -f "$srcdir/$name.exit" ] && expected_exit=$(cat "$srcdir/$name.exit")
flags=-q
[ -f "$srcdir/$name.flags" ] && flags=$(cat "$srcdir/$name.flags")

cd "$work"
if [ -f "$srcdir/$name.setup" ]; then
    . "$srcdir/$name.setup" || { echo "setup failed"; exit 1; }
fi
set +e
# A runaway test must not hang CI or fill the disk: at most 5 minutes and
# 64 MB per file written.
(ulimit -f 131072; ZANTO_CONFIG_DIR="$work/.config" ZANTOTMP="$work/.tmp" HOME="$work" \
    timeout 300 "$zanto" $flags -b do "$name.do" </dev/null >"$work/stdout.txt" 2>"$work/stderr.txt")
status=$?
set -e

mask() {
    sed -e "s#$work#<WORKDIR>#g" \
        -e 's/t=[0-9]*\.[0-9][0-9] [0-9]*:[0-9][0-9]:[0-9][0-9]/t=<T>/g' \
        -e 's/[0-9][0-9]* [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9]/<DATE>/g' \
        -e 's/[0-9][0-9]:[0-9][0-9]:[0-9][0-9]/<TIME>/g' \
        -e 's/\r$//' "$1"
}

fail=0
if [ "$status" -ne "$expected_exit" ]; then
    echo "exit status $status, expected $expected_exit"; fail=1
fi
if [ ! -f "$work/$name.log" ]; then
    echo "no log written"; cat "$work/stderr.txt"; exit 1
fi
mask "$srcdir/$name.log" >"$work/expected.txt"
mask "$work/$name.log" >"$work/actual.txt"
if ! diff -u "$work/expected.txt" "$work/actual.txt"; then
    fail=1
fi
[ -s "$work/stderr.txt" ] && { echo "--- stderr:"; cat "$work/stderr.txt"; }
[ "$fail" -eq 0 ] && rm -rf "$work"
[ "$fail" -ne 0 ] && echo "kept: $work"
exit $fail
