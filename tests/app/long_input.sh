#!/bin/sh
# Input that does not fit: a line longer than the command buffer is refused
# and never run, from standard input (a pipe) as from a do-file, and a
# do-file stopped by one fails its batch job.
#   long_input.sh <zanto binary> <case>
set -u
zanto=$1
case_name=$2
ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export ASAN_OPTIONS
work=$(mktemp -d /tmp/zedge.XXXXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir .tmp
fail=0
bad() { echo "FAIL: $*"; fail=1; }
# The command buffer holds 67,800 bytes (the default maxvar): 70,000 blanks
# make a line that cannot fit.
blanks=$(head -c 70000 /dev/zero | tr '\0' ' ')
zanto_env() { ZANTO_CONFIG_DIR="$work/.config" ZANTOTMP="$work/.tmp" HOME="$work" timeout 120 "$@"; }

case $case_name in
pipe)
    # Typed lines from a pipe: the overlong one is refused, the next ones run.
    {
        echo 'set obs 20'
        echo 'gen x = _n'
        printf 'drop in 1/10 %s if x > 1000\n' "$blanks"
        echo 'di "count=" _N'
    } | zanto_env "$zanto" -q >out.txt 2>&1
    grep -q "^input too long$" out.txt || bad "no 'input too long'"
    grep -q "^count=20$" out.txt || bad "the overlong line ran or the next did not: $(grep count= out.txt)"
    ;;
dofile)
    # A do-file line that does not fit ends the do-file with an error: the
    # lines after it never run, and the batch job fails.
    { echo 'di "before"'; printf 'di "%s"\n' "$blanks"; echo 'di "after"'; } > long.do
    printf 'do long\ndi "caller went on"\n' > main.do
    zanto_env "$zanto" -q -b do main.do </dev/null >/dev/null 2>&1
    status=$?
    [ "$status" -ne 0 ] || bad "batch exit status 0"
    # The batch log ends its lines with a carriage return and a line feed.
    tr -d '\r' < main.log > log.txt
    grep -q "^input too long$" log.txt || bad "no 'input too long' in the log"
    grep -q "^before$" log.txt || bad "the line before did not run"
    ! grep -q "^after$" log.txt || bad "the line after ran"
    ! grep -q "^caller went on$" log.txt || bad "the caller went on as after success"
    grep -q "^r(1004);$" log.txt || bad "no r(1004) in the log"
    ;;
*)
    bad "unknown case $case_name"
    ;;
esac
exit $fail
