#!/bin/sh
# Runs one end-to-end transcript test.
#   run_do.sh <zanto binary> <path/to/name.do> <scratch root>
# The do-file's folder is copied to a fresh scratch folder, `zanto -b do name.do`
# runs there, and the log it writes is compared with name.log beside the
# do-file after masking what truly varies (the scratch path, dates, times,
# the random part of the folder of the temporary files).
# An optional name.exit holds the expected exit status (default 0); an
# optional name.flags holds the start-up switches (default -q: no banner).
# A folder name.site/ beside the do-file is served by tests/net/site_server.py
# on 127.0.0.1 (faults from name.site.json, requests logged to name.requests);
# its address reaches the do-file in ZANTO_SITE and shows as <SITE> in logs.
# An optional name.setup is a shell script sourced in the scratch folder
# before the run (it may make files and export variables; $zanto names the
# binary).  Cases that need what a do-file cannot make (FIFOs, links, device
# nodes, file modes) make them there: `exit 77` skips the test after printing
# why, and background helpers it starts write their process ids to .bgpids
# and are stopped at the end.  An optional name.check runs there afterwards
# and must succeed, and with name.asuser present a run as root is made as the
# user "nobody", so that file modes apply (skipped when there is no such user,
# or when that user cannot reach the program).
# The scratch folder is removed at the end, whatever the outcome (a failure
# prints the difference and the program's error output first); set
# ZANTO_KEEP_FAILED=1 to keep it after a failure for a closer look.
set -eu
zanto=$1; dofile=$2; root=$3
name=$(basename "$dofile" .do)
srcdir=$(cd "$(dirname "$dofile")" && pwd)
site_server="$(cd "$(dirname "$0")/../net" && pwd)/site_server.py"
# The scratch folder has a path of fixed length wherever the checkout lies, so
# that lines showing a path wrap the same way in every run.
mkdir -p "$root"
work=$(mktemp -d /tmp/zdo.XXXXXXXX)
site_pid=""
fail=0
stop_helpers() {
    [ -f "$work/.bgpids" ] && for p in $(cat "$work/.bgpids"); do kill "$p" 2>/dev/null || true; done
    rm -f "$work/.bgpids"
}
finish() {
    set +e
    stop_helpers
    [ -n "$site_pid" ] && { kill "$site_pid" 2>/dev/null; wait "$site_pid" 2>/dev/null; }
    cd /
    if [ "$fail" -ne 0 ] && [ "${ZANTO_KEEP_FAILED:-0}" = 1 ]; then
        echo "kept: $work"
    else
        chmod -R u+w "$work" 2>/dev/null
        rm -rf "$work"
    fi
}
trap 'rc=$?; [ "$rc" -ne 0 ] && [ "$rc" -ne 77 ] && fail=1; finish' EXIT
trap 'exit 1' INT TERM HUP
cp -R "$srcdir/." "$work/"
rm -f "$work/$name.log"
# The program's temporary folder (ZANTOTMP below) inside the scratch folder:
# without it the program would fall back to the shared one under /tmp.
mkdir -p "$work/.tmp"
expected_exit=0
[ -f "$srcdir/$name.exit" ] && expected_exit=$(cat "$srcdir/$name.exit")
flags=-q
[ -f "$srcdir/$name.flags" ] && flags=$(cat "$srcdir/$name.flags")

cd "$work"
asuser=""
if [ -f "$srcdir/$name.asuser" ] && [ "$(id -u)" -eq 0 ]; then
    if ! id nobody >/dev/null 2>&1; then
        echo "skipped: running as root and there is no user nobody to run as"
        exit 77
    fi
    asuser="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups"
    # A checkout inside a folder closed to others (one under /root, say):
    # that user cannot reach the program, so the case cannot run as that user.
    if ! $asuser sh -c 'test -x "$1" && test -r "${1%/*}/iszanto.80"' sh "$zanto" 2>/dev/null; then
        echo "skipped: the user nobody cannot reach $zanto"
        exit 77
    fi
fi
site_port=""
if [ -d "$srcdir/$name.site" ]; then
    set -- --root "$work/$name.site" --port-file "$work/.site.port" --log "$work/$name.requests" --lifetime 300
    [ -f "$work/$name.site.json" ] && set -- "$@" --config "$work/$name.site.json"
    /usr/bin/python3 "$site_server" "$@" &
    site_pid=$!
    tries=0
    while [ ! -s "$work/.site.port" ] && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
    [ -s "$work/.site.port" ] || { echo "site server did not start"; exit 1; }
    site_port=$(cat "$work/.site.port")
    ZANTO_SITE="http://127.0.0.1:$site_port"
    export ZANTO_SITE
fi
if [ -f "$srcdir/$name.setup" ]; then
    . "$srcdir/$name.setup" || { echo "setup failed"; stop_helpers; exit 1; }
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
[ -n "$site_pid" ] && { kill "$site_pid" 2>/dev/null; wait "$site_pid" 2>/dev/null; }
site_pid=""
set -e

mask() {
    if [ -n "$site_port" ]; then
        sed -e "s#http://127.0.0.1:$site_port#<SITE>#g" -e "s#\b$site_port\b#<port>#g" "$1"
    else
        cat "$1"
    fi | sed -e "s#$work#<WORKDIR>#g" \
        -e 's/t=[0-9]*\.[0-9][0-9] [0-9]*:[0-9][0-9]:[0-9][0-9]/t=<T>/g' \
        -e 's/[0-9][0-9]* [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9]/<DATE>/g' \
        -e 's/[0-9][0-9]:[0-9][0-9]:[0-9][0-9]/<TIME>/g' \
        -e 's#/ZA_\([0-9a-x][0-9a-x]\)-[A-Za-z0-9]\{6\}/#/ZA_\1-XXXXXX/#g' \
        -e 's/\r$//'
}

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
exit $fail
