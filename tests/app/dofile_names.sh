#!/bin/sh
# A batch job of a do-file whose path holds blanks: the file runs and the log
# is named after it, whether the shell took the quotes off the name or the
# word still carries them (zanto -b do '"a b/c d.do"').
#   dofile_names.sh <zanto binary>
set -u
zanto=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export ASAN_OPTIONS
work=$(mktemp -d /tmp/zname.XXXXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir .tmp
fail=0
bad() { echo "FAIL: $*"; fail=1; }
export ZANTO_CONFIG_DIR="$work/.config" ZANTOTMP="$work/.tmp" HOME="$work"

mkdir "sp ace" plain
printf 'display "ran " 6*7\n' >"sp ace/c d.do"
printf 'display "ran " 6*7\n' >"sp ace/it\"s.do"
printf 'display "ran " 6*7\n' >"plain/e.do"

# check <log expected> <words after -b...>
check() {
    log=$1
    shift
    rm -f ./*.log
    timeout 60 "$zanto" -q -b "$@" </dev/null >out.txt 2>&1
    status=$?
    [ "$status" -eq 0 ] || bad "$*: exit status $status: $(cat out.txt ./*.log 2>/dev/null)"
    if [ -f "$log" ]; then
        # run shows nothing of the do-file's output: only that nothing failed.
        [ "$1" = run ] || grep -q "^ran 42" "$log" || bad "$*: the do-file did not run: $(cat "$log")"
        grep -q "^r(" "$log" && bad "$*: an error: $(cat "$log")"
    else
        bad "$*: no log named $log: $(ls)"
    fi
}
check "c d.log" do "sp ace/c d.do"
check "c d.log" do '"sp ace/c d.do"'
check "c d.log" run '"sp ace/c d.do"'
check "c d.log" do '`"sp ace/c d.do"'"'"
check 'it"s.log' do "sp ace/it\"s.do"
check "e.log" do plain/e.do
check "e.log" do '"plain/e.do"'

[ "$fail" -eq 0 ] && echo "all passed"
exit $fail
