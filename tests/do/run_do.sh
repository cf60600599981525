#!/bin/sh
# Runs one end-to-end transcript test.
#   run_do.sh <zanto binary> <path/to/name.do> <scratch root>
# The do-file's folder is copied to a fresh scratch folder, `zanto -b do name.do`
# runs there, and the log it writes is compared with name.log beside the
# do-file after masking what truly varies (the scratch path, dates, times).
# An optional name.exit holds the expected exit status (default 0); an
# optional name.flags holds the start-up switches (default -q: no banner).
# Cases that need what a do-file cannot make (FIFOs, links, device nodes,
# file modes): an optional name.setup runs in the scratch folder first (exit
# 77 skips the test, after printing why; background helpers it starts write
# their process ids to .bgpids and are stopped at the end), an optional
# name.check runs there afterwards and must succeed, and with name.asuser
# present a run as root is made as the user "nobody", so that file modes
# apply (skipped when there is no such user).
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
stop_helpers() {
    [ -f "$work/.bgpids" ] && for p in $(cat "$work/.bgpids"); do kill "$p" 2>/dev/null || true; done
    rm -f "$work/.bgpids"
}
asuser=""
if [ -f "$srcdir/$name.asuser" ] && [ "$(id -u)" -eq 0 ]; then
    if ! id nobody >/dev/null 2>&1; then
        echo "skipped: running as root and there is no user nobody to run as"
        rm -rf "$work"
        exit 77
    fi
    asuser="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups"
fi
if [ -f "$srcdir/$name.setup" ]; then
    set +e
    sh "$srcdir/$name.setup"
    setup=$?
    set -e
    if [ "$setup" -eq 77 ]; then stop_helpers; rm -rf "$work"; exit 77; fi
    if [ "$setup" -ne 0 ]; then echo "setup failed ($setup)"; stop_helpers; exit 1; fi
fi
if [ -n "$asuser" ]; then
    chown -R nobody "$work"
    chmod 755 "$work"
fi
set +e
# A runaway test must not hang CI or fill the disk: at most 5 minutes and
# 64 MB per file written.
(ulimit -f 131072; ZANTO_CONFIG_DIR="$work/.config" ZANTOTMP="$work/.tmp" HOME="$work" \
    timeout 300 $asuser "$zanto" $flags -b do "$name.do" </dev/null >"$work/stdout.txt" 2>"$work/stderr.txt")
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
if [ -f "$srcdir/$name.check" ] && ! sh "$srcdir/$name.check"; then
    echo "check failed"; fail=1
fi
stop_helpers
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
