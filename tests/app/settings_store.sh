#!/bin/sh
# Two copies sharing one settings store: copy A records `level` again and
# again while copy B records `timeout1` once; B's value must be in the store
# afterwards, round after round.  And a store that is a FIFO or a link to an
# endless device neither stops start-up nor makes it read without end, and is
# never written over.
#   settings_store.sh <zanto binary>
set -u
zanto=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export ASAN_OPTIONS
work=$(mktemp -d /tmp/zstore.XXXXXXXX)
apid=""
cleanup() {
    [ -n "$apid" ] && kill "$apid" 2>/dev/null && wait "$apid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
cd "$work" || exit 1
mkdir .tmp
fail=0
bad() { echo "FAIL: $*"; fail=1; }
export ZANTO_CONFIG_DIR="$work/.config" ZANTOTMP="$work/.tmp" HOME="$work"
store="$ZANTO_CONFIG_DIR/settings"
tab=$(printf '\t')

# Copy A: writes `level` until it is stopped (or for a long while).
cat >a.do <<'EOF'
forvalues i = 1/2000000 {
    quietly set level `=10 + mod(`i', 89)', permanently
}
EOF
timeout 300 "$zanto" -q -b do a.do </dev/null >/dev/null 2>&1 &
apid=$!
tries=0
while ! grep -q "^set_w${tab}level${tab}" "$store" 2>/dev/null && [ $tries -lt 600 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
grep -q "^set_w${tab}level${tab}" "$store" 2>/dev/null || bad "copy A recorded no level"

# Copy B, once per round with a new value: the value must stay while A
# goes on writing.  Up to 10 rounds, and no more than about a minute.
round=1
start=$(date +%s)
while [ "$fail" -eq 0 ] && [ $round -le 10 ] && [ $(($(date +%s) - start)) -lt 60 ]; do
    value=$((1000 + round))
    printf 'set timeout1 %s, permanently\n' "$value" >b.do
    timeout 120 "$zanto" -q -b do b.do </dev/null >/dev/null 2>&1
    grep -q "preference recorded" b.log || bad "round $round: B did not record its value: $(cat b.log)"
    # A writes some more before the store is looked at.
    sleep 0.3
    grep -q "^set_w${tab}timeout1${tab}$value\$" "$store" ||
        bad "round $round: B's timeout1 $value is lost: $(grep timeout1 "$store")"
    round=$((round + 1))
done
kill "$apid" 2>/dev/null
wait "$apid" 2>/dev/null
apid=""
[ "$fail" -eq 0 ] && ! grep -q "^set_w${tab}timeout1${tab}$((1000 + round - 1))\$" "$store" &&
    bad "after A stopped: B's last timeout1 is lost"

# A store that is not a regular file: start-up passes over it at once (the
# defaults hold), and a value recorded is not written over it: the command
# says so, and the FIFO or link stays as it was.
printf 'display "level " c(level)\nset level 91, permanently\n' >c.do
for kind in fifo zero; do
    rm -f "$store"
    case $kind in
    fifo) mkfifo "$store" ;;
    zero) ln -s /dev/zero "$store" ;;
    esac
    # An endless read would take memory fast: a short bound ends it.
    timeout 20 "$zanto" -q -b do c.do </dev/null >/dev/null 2>&1
    status=$?
    [ "$status" -eq 0 ] || bad "$kind store: start-up ended with status $status"
    grep -q "^level 95" c.log 2>/dev/null || bad "$kind store: not read as empty: $(cat c.log 2>/dev/null)"
    grep -q "(set level preference not recorded)" c.log 2>/dev/null ||
        bad "$kind store: the value was not said to be unrecorded: $(cat c.log 2>/dev/null)"
    case $kind in
    fifo) [ -p "$store" ] || bad "fifo store: written over" ;;
    zero) [ -L "$store" ] && [ "$(readlink "$store")" = /dev/zero ] || bad "zero store: written over" ;;
    esac
done

[ "$fail" -eq 0 ] && echo "all passed"
exit $fail
