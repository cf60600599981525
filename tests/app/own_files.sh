#!/bin/sh
# The files the program makes for itself, among other users and other
# copies of its own (run as root, the other user is `nobody`):
#   squat      - another user made the per-user temporary folder first and
#                the current folder cannot be written: start-up stops with
#                a message instead of running without a private folder;
#                with a current folder it can use, every temporary name lies
#                in a private folder there, also after `cd` elsewhere;
#   storetmp   - a store folder others can write to is never written (the
#                user is told the preference was not recorded), and a link
#                planted under the name of the store's temporary leads
#                nowhere: its target keeps its text;
#   marker     - links to a FIFO or a device and a FIFO, planted under the
#                names of instance markers in a shared temporary folder, are
#                never opened (a writer waiting on the FIFO stays waiting);
#   lockwait   - copy A records a preference again and again and is stopped
#                while it holds the store's lock; copy B records another
#                after its wait runs out; A goes on: B's value stays (up to 6
#                rounds, each with A stopped inside its write);
#   killed     - 20 copies killed with kill -9 while recording preferences
#                leave no temporary of the store behind once a copy records
#                again;
#   storelink  - a store that is the user's own link to a file elsewhere
#                stays a link, and the file it leads to gets the value;
#   unrecorded - with the store's folder read-only, `set ..., permanently`
#                says the preference was not recorded, keeps the setting for
#                the session and returns 0.
#   own_files.sh <zanto binary> <case>
set -u
zanto=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
case_name=$2
ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export ASAN_OPTIONS
work=$(mktemp -d /tmp/zown.XXXXXXXX)
bg=""
cleanup() {
    for p in $bg; do
        kill -CONT "$p" 2>/dev/null
        kill -9 "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
    chmod -R u+rwx "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
fail=0
bad() { echo "FAIL: $*"; fail=1; }
tab=$(printf '\t')

# Run as root, the other user is nobody (when there is one); `other` runs a
# command as that user, `me_uid` is the copy's user.
other=""
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
    other="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups"
    chmod 755 "$work"
    $other test -x "$work" || other=""
fi
# nobody_runs: true when the program can run as nobody (a checkout inside a
# folder closed to others cannot).
nobody_runs() {
    [ -n "$other" ] && $other sh -c 'test -x "$1" && test -r "${1%/*}/iszanto.80"' sh "$zanto" 2>/dev/null
}

# run <folder> <do-file text>: runs the text as a do-file in batch mode in
# the folder (the environment as set by the case); the log is <folder>/t.log.
run() {
    printf '%s\n' "$2" >"$1/t.do"
    (cd "$1" && timeout -k 5 120 $runas "$zanto" -q -b do t.do </dev/null >"$1/out.txt" 2>&1)
}
runas=""

case $case_name in
squat)
    # The copy runs as nobody when run as root (root makes the squatting
    # folder); otherwise the per-user folder is one open to all.
    if [ "$(id -u)" -eq 0 ]; then
        nobody_runs || { echo "skipped: needs the user nobody able to run $zanto"; exit 77; }
        runas=$other
        uid=$(id -u nobody)
        mkdir -m 1777 "$work/shared"
        mkdir -m 755 "$work/shared/zanto-$uid"  # root's: nobody cannot write it
        mkdir -m 755 "$work/ro"                  # nobody cannot write here either
        mkdir -m 700 "$work/mine" && chown nobody "$work/mine"
    else
        uid=$(id -u)
        mkdir -m 1777 "$work/shared"
        mkdir -m 777 "$work/shared/zanto-$uid" && chmod 777 "$work/shared/zanto-$uid"
        mkdir -m 555 "$work/ro"
        mkdir -m 700 "$work/mine"
    fi
    cmds='tempfile t
display "T=`t'"'"'"
preserve
display "ran on"
exit, clear'
    # No folder of its own anywhere: start-up stops with a message.
    out=$(cd "$work/ro" && printf '%s\n' "$cmds" |
        env -u ZANTOTMP TMPDIR="$work/shared" ZANTO_CONFIG_DIR="$work/cfg" HOME="$work" \
            timeout -k 5 60 $runas "$zanto" -q 2>&1)
    status=$?
    case $out in
    *"ran on"*) bad "ran on without a private temporary folder (status $status): $out" ;;
    esac
    [ "$status" -ne 0 ] || bad "start-up without a temporary folder ended with status 0: $out"
    case $out in
    *"cannot make a private temporary directory"*) ;;
    *) bad "no message on stopping: $out" ;;
    esac
    [ -z "$(ls -A "$work/ro")" ] || bad "the unwritable folder keeps: $(ls -A "$work/ro")"
    # The current folder can be used: the temporary names lie in one private
    # folder there, before and after `cd` into the shared folder.
    printf 'tempfile t\ndisplay "T=`t'"'"'"\ncd "%s"\ntempfile u\ndisplay "U=`u'"'"'"\n' "$work/shared" \
        >"$work/mine/t.do"
    [ "$(id -u)" -eq 0 ] && chown nobody "$work/mine/t.do"
    (cd "$work/mine" && env -u ZANTOTMP TMPDIR="$work/shared" ZANTO_CONFIG_DIR="$work/cfg" HOME="$work" \
        timeout -k 5 60 $runas "$zanto" -q -b do t.do </dev/null >/dev/null 2>&1)
    t=$(sed -n 's/^T=//p' "$work/mine/t.log" 2>/dev/null | tr -d '\r' | sed 's/ *$//')
    u=$(sed -n 's/^U=//p' "$work/mine/t.log" 2>/dev/null | tr -d '\r' | sed 's/ *$//')
    case $t in
    "$work/mine/ZA_00-"??????/ZA_00000001.tmp) ;;
    *) bad "the first temporary name is not in a private folder: '$t'" ;;
    esac
    [ "${u%/*}" = "${t%/*}" ] && [ -n "$u" ] || bad "after cd the temporary name left the private folder: '$u'"
    ;;
storetmp)
    # The store's folder is open to all; the other user plants a link under
    # the name of the temporary the copy will use (its process id is known:
    # the copy waits stopped until the link stands).
    mkdir -m 1777 "$work/cfg" && chmod 1777 "$work/cfg"
    printf 'secret\n' >"$work/victim" && chmod 600 "$work/victim"
    mkdir "$work/run"
    printf 'set timeout1 99, permanently\ndisplay "timeout1 " c(timeout1)\n' >"$work/run/t.do"
    # shellcheck disable=SC2016
    (cd "$work/run" && ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/run" HOME="$work" \
        exec sh -c 'kill -STOP $$; exec "$0" -q -b do t.do </dev/null >out.txt 2>&1' "$zanto") &
    pid=$!
    bg=$pid
    i=0
    while [ "$(ps -o stat= -p "$pid" 2>/dev/null | cut -c1)" != T ] && [ $i -lt 100 ]; do
        sleep 0.05
        i=$((i + 1))
    done
    $other ln -s "$work/victim" "$work/cfg/settings.tmp$pid"
    kill -CONT "$pid"
    wait "$pid"
    bg=""
    [ "$(cat "$work/victim")" = secret ] || bad "the planted link's target was written: $(cat "$work/victim")"
    [ ! -e "$work/cfg/settings" ] || bad "the store was written in a folder open to all"
    grep -q "^(set timeout1 preference not recorded)" "$work/run/t.log" ||
        bad "no note that the preference was not recorded: $(cat "$work/run/t.log" "$work/run/out.txt")"
    grep -q "^timeout1 99" "$work/run/t.log" || bad "the setting was not kept for the session"
    ;;
marker)
    # A shared temporary folder; the other user's plants under the markers
    # of instances 0, 1 and 2.  Writers wait on both FIFOs: one that stops
    # waiting tells that something opened the FIFO.
    mkdir -m 1777 "$work/shared" && chmod 1777 "$work/shared"
    mkfifo -m 666 "$work/fifo"
    $other ln -s "$work/fifo" "$work/shared/ZA_00000000.tmp"
    $other mkfifo -m 666 "$work/shared/ZA_01000000.tmp"
    $other ln -s /dev/null "$work/shared/ZA_02000000.tmp"
    for f in "$work/fifo" "$work/shared/ZA_01000000.tmp"; do
        sh -c 'exec 3>"$1"; echo opened >>"$2"' sh "$f" "$work/opened" &
        bg="$bg $!"
    done
    mkdir "$work/run"
    ZANTOTMP="$work/shared" ZANTO_CONFIG_DIR="$work/cfg" HOME="$work" run "$work/run" 'display "ran"'
    grep -q "^ran" "$work/run/t.log" || bad "the copy did not run: $(cat "$work/run/out.txt")"
    # A writer that was let through needs a moment to say so.
    i=0
    while [ ! -s "$work/opened" ] && [ $i -lt 10 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    [ ! -s "$work/opened" ] || bad "a planted FIFO was opened ($(wc -l <"$work/opened") of 2)"
    [ -L "$work/shared/ZA_00000000.tmp" ] && [ -p "$work/shared/ZA_01000000.tmp" ] &&
        [ -L "$work/shared/ZA_02000000.tmp" ] || bad "a plant was changed"
    ;;
lockwait)
    export ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" HOME="$work"
    store=$ZANTO_CONFIG_DIR/settings
    mkdir "$work/a" "$work/b"
    printf 'forvalues i = 1/2000000 {\n    quietly set level `=10 + mod(`i'"'"', 89)'"'"', permanently\n}\n' \
        >"$work/a/t.do"
    (cd "$work/a" && exec "$zanto" -q -b do t.do </dev/null >/dev/null 2>&1) &
    a=$!
    bg=$a
    i=0
    while ! grep -q "^set_w${tab}level${tab}" "$store" 2>/dev/null && [ $i -lt 600 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    round=1
    while [ "$fail" -eq 0 ] && [ $round -le 6 ]; do
        # Copy A stopped while it holds the lock (it may be between reading
        # the store and renaming its new one into place).
        tries=0
        while :; do
            kill -STOP "$a"
            flock -n "$ZANTO_CONFIG_DIR" true || break
            kill -CONT "$a"
            tries=$((tries + 1))
            [ $tries -lt 500 ] || break
            sleep 0.01
        done
        value=$((2000 + round))
        run "$work/b" "set timeout1 $value, permanently"
        grep -q "preference recorded" "$work/b/t.log" || bad "round $round: B did not record: $(cat "$work/b/t.log")"
        kill -CONT "$a"
        sleep 0.5
        grep -q "^set_w${tab}timeout1${tab}$value\$" "$store" ||
            bad "round $round: B's timeout1 $value is lost: $(grep timeout1 "$store")"
        round=$((round + 1))
    done
    ;;
killed)
    export ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" HOME="$work"
    mkdir "$work/a" "$work/b"
    printf 'forvalues i = 1/2000000 {\n    quietly set level `=10 + mod(`i'"'"', 89)'"'"', permanently\n}\n' \
        >"$work/a/t.do"
    for k in $(seq 1 20); do
        (cd "$work/a" && exec "$zanto" -q -b do t.do </dev/null >/dev/null 2>&1) &
        p=$!
        bg=$p
        i=0
        while [ ! -e "$ZANTO_CONFIG_DIR/settings" ] && [ $i -lt 600 ]; do
            sleep 0.1
            i=$((i + 1))
        done
        # Some writes, then the kill at a moment that differs from run to run.
        sleep "0.$((k * 7 % 10))$((k % 10))"
        kill -9 "$p"
        wait "$p" 2>/dev/null
        bg=""
    done
    echo "left by the killed copies: $(ls "$ZANTO_CONFIG_DIR" | grep -c '^settings\.tmp')"
    run "$work/b" "set timeout2 333, permanently"
    left=$(ls "$ZANTO_CONFIG_DIR" | grep '^settings\.tmp')
    [ -z "$left" ] || bad "temporaries of killed copies stay: $left"
    grep -q "^set_w${tab}timeout2${tab}333\$" "$ZANTO_CONFIG_DIR/settings" || bad "the last value is not stored"
    ;;
storelink)
    mkdir -m 700 "$work/cfg" "$work/real"
    printf 'set_w\ttimeout2\t444\n' >"$work/real/settings"
    ln -s "$work/real/settings" "$work/cfg/settings"
    mkdir "$work/run"
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/run" HOME="$work" run "$work/run" 'display "timeout2 " c(timeout2)
set timeout1 77, permanently'
    grep -q "^timeout2 444" "$work/run/t.log" || bad "the store was not read through the link: $(cat "$work/run/t.log")"
    [ -L "$work/cfg/settings" ] || bad "the link was replaced"
    grep -q "^set_w${tab}timeout1${tab}77\$" "$work/real/settings" &&
        grep -q "^set_w${tab}timeout2${tab}444\$" "$work/real/settings" ||
        bad "the file the link leads to lacks the values: $(cat "$work/real/settings")"
    ;;
unrecorded)
    # A read-only folder: the copy runs as nobody when run as root (root
    # writes anywhere).
    mkdir "$work/cfg" "$work/run"
    printf 'set_w\tlevel\t90\n' >"$work/cfg/settings"
    if [ "$(id -u)" -eq 0 ]; then
        nobody_runs || { echo "skipped: needs the user nobody able to run $zanto"; exit 77; }
        runas=$other
        chown -R nobody "$work/cfg" "$work/run"
    fi
    chmod 500 "$work/cfg"
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/run" HOME="$work" run "$work/run" 'set timeout2 222, permanently
display "timeout2 " c(timeout2)'
    status=$?
    [ "$status" -eq 0 ] || bad "status $status: $(cat "$work/run/out.txt")"
    grep -q "^(set timeout2 preference not recorded)" "$work/run/t.log" ||
        bad "no note that the preference was not recorded: $(cat "$work/run/t.log")"
    grep -q "preference recorded" "$work/run/t.log" && bad "said recorded: $(cat "$work/run/t.log")"
    grep -q "^timeout2 222" "$work/run/t.log" || bad "the setting was not kept for the session"
    [ "$(cat "$work/cfg/settings")" = "$(printf 'set_w\tlevel\t90')" ] || bad "the store changed"
    ;;
*)
    bad "unknown case $case_name"
    ;;
esac
[ "$fail" -eq 0 ] && echo "passed"
exit $fail
