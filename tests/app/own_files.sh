#!/bin/sh
# The files the program makes for itself, among other users and other
# copies of its own (run as root, the other user is `nobody`):
#   squat      - another user made the per-user temporary folder first:
#                the copy runs on with a private folder inside a folder of
#                its own of a random name in TMPDIR itself (never in the
#                current folder), every
#                temporary name lies in it, also after `cd` elsewhere; when
#                TMPDIR cannot be written either, start-up stops with a
#                message instead of running without a private folder;
#   storetmp   - a store folder others can write to is never written (the
#                user is told the preference was not recorded), and a link
#                planted under the name of the store's temporary leads
#                nowhere: its target keeps its text;
#   marker     - links to a FIFO or a device and a FIFO, planted under the
#                names of instance markers in a shared temporary folder, are
#                never opened (a writer waiting on the FIFO stays waiting);
#   lockwait   - copy A records a preference again and again and is stopped
#                while it holds the store's lock; copy B, whose wait runs
#                out, writes nothing and says "not recorded"; A goes on and
#                its store stays whole (up to 6 rounds, each with A stopped
#                inside its write);
#   killed     - 20 copies killed with kill -9 while recording preferences
#                leave no temporary of the store behind once a copy records
#                again;
#   storelink  - a store that is the user's own link to a file elsewhere
#                stays a link, and the file it leads to gets the value;
#   unrecorded - with the store's folder read-only, `set ..., permanently`
#                says the preference was not recorded, keeps the setting for
#                the session and returns 0;
#   tmpparent  - the per-user temporary folder taken by another user, and a
#                working folder (or ZANTOTMP) that others may write to
#                without the sticky bit: the private folder is made in
#                TMPDIR itself under a random name, never there;
#   storeplanted - a store that others could have written (its folder or
#                the file open to them, another user's file, the user's own
#                link to such a file or into a folder open to others) is
#                not read: a note at start-up, the defaults in force (its
#                timeout2 of 444 is not taken), and nothing is written to
#                it;
#   storeunread - a store that stands but cannot be read (larger than any
#                store, a FIFO) is never replaced: "not recorded";
#   permnotes  - every `permanently` says "not recorded" when the store was
#                not written;
#   lockheld   - while another process holds the store's lock past the
#                wait, a copy writes nothing and says "not recorded";
#   storelock  - another user holds a lock on the store's folder (the
#                user's, open to others for reading): the copy's preference
#                is recorded all the same (its lock is an owner-only file
#                inside the folder, which no one else can open);
#   urlfile    - `--web --url-file F`: the address (with its sign-in token)
#                goes only into a new file of the user's; what another user
#                put at F first in a shared sticky folder (their empty
#                file, a link to a root-owned 0600 file, a FIFO) is refused
#                with a message, left as it was, and the page is not
#                started (a FIFO never stalls the start-up); a file of the
#                user's own is replaced;
#   tmpsquat   - another user made the per-user temporary folder first and
#                planted all 999 instance markers, the claims' lock and
#                decoy folders in TMPDIR: the copy starts all the same, in a
#                folder of its own under a name no one could know, removes
#                it at exit, and a killed copy's is removed by the next.
#   sharedlinks - in a sticky folder open to all, every writer with
#                `replace` (save, outsheet, outfile, log using, file open,
#                label save, copy) and with `append` (log using, file open,
#                copy; file open read write too) refuses another user's
#                link (r(603), the link named) and leaves the file it leads
#                to alone, but follows the user's own link and the folder
#                owner's; a file replaced keeps its mode (a private one
#                stays private);
#   swapexit   - TMPDIR lies in another user's folder, who moves it away
#                while the copy runs: a normal exit still removes the
#                private folder, its files and the instance marker.
#   batchlog   - `zanto -b do job.do` in a sticky folder open to all, where
#                another user put under job.log a link to a private file of
#                the user's, a link leading nowhere, their FIFO or their
#                0666 file: a link or FIFO is refused (the run stops with a
#                message and a nonzero status, nothing is written where it
#                leads), their file is replaced by a new log of the user's
#                with the user's default mode;
#   appendswap - another user flips a link to a private file of the user's
#                in and out of the name while `file open ..., write append`,
#                `log using ..., append` and `copy ..., append` write to it
#                again and again: the private file is never written;
#   colon      - names ending in ":" (`log using`, `cmdlog using`, `copy`)
#                that are another user's links in a sticky folder are
#                refused as the names without it (r(603), the link named);
#                a name of the user's with the colon is still written anew;
#   theirfile  - another user's 0666 file under each writer's name in a
#                sticky folder open to all: every writer with `replace`
#                makes a new file of the user's with the user's default
#                mode (never theirs); every writer with `append` (and
#                `file open ..., read write`) refuses it with r(603) and
#                leaves it as it was.
#   sharedfolders - another user's links to root's folders in a sticky
#                folder open to all are not followed as any part of a
#                path: `cd` through them fails (a later save stays where
#                it was), ZANTO_CONFIG_DIR naming one reads and writes no
#                store behind it, `--url-file` in a folder behind one is
#                refused; root's own link there is followed;
#   besidetemps - the other user makes 20 files under the names a save's
#                temporaries used to get after the copy's process id: 20
#                saves still work; the sweep of ended copies' temporaries
#                removes the user's own, never the other user's;
#   termclean  - a console copy waiting at its prompt and the web view,
#                ended by SIGTERM: the next copy clears the private folder
#                and the `tempfile` dataset in it, nothing stays;
#   honesterrors - as nobody, every replace writer over root's file in a
#                sticky folder open to all says the file cannot be modified
#                or erased (r(608)), and a name too long in UTF-8 says so
#                (r(4011)): none says "insufficient disk space".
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

# Starts a copy on $work/run/t.do (store in $work/cfg) that waits stopped
# before its first step, so that the other user can plant names that hold
# its process id; pid and bg name it, and kill -CONT lets it go on.
start_stopped() {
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
}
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
    cmds='set linesize 255
tempfile t
display "T=`t'"'"'"
preserve
display "ran on"
exit, clear'
    # The per-user folder taken: a private folder in TMPDIR itself.
    out=$(cd "$work/ro" && printf '%s\n' "$cmds" |
        env -u ZANTOTMP TMPDIR="$work/shared" ZANTO_CONFIG_DIR="$work/cfg" HOME="$work" \
            timeout -k 5 60 $runas "$zanto" -q 2>&1)
    status=$?
    case $out in
    *"T=$work/shared/zanto-$uid-"*-??????/ZA_00-??????/ZA_00000001.tmp*"ran on"*) ;;
    *) bad "no private folder in TMPDIR (status $status): $out" ;;
    esac
    # No folder of its own anywhere (TMPDIR cannot be written either):
    # start-up stops with a message.
    out=$(cd "$work/ro" && printf '%s\n' "$cmds" |
        env -u ZANTOTMP TMPDIR="$work/ro" ZANTO_CONFIG_DIR="$work/cfg" HOME="$work" \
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
    # A current folder it could use is not used: the temporary names lie in
    # one private folder in TMPDIR, before and after `cd` into another.
    printf 'set linesize 255\ntempfile t\ndisplay "T=`t'"'"'"\ncd "%s"\ntempfile u\ndisplay "U=`u'"'"'"\n' "$work/shared" \
        >"$work/mine/t.do"
    [ "$(id -u)" -eq 0 ] && chown nobody "$work/mine/t.do"
    (cd "$work/mine" && env -u ZANTOTMP TMPDIR="$work/shared" ZANTO_CONFIG_DIR="$work/cfg" HOME="$work" \
        timeout -k 5 60 $runas "$zanto" -q -b do t.do </dev/null >/dev/null 2>&1)
    t=$(sed -n 's/^T=//p' "$work/mine/t.log" 2>/dev/null | tr -d '\r' | sed 's/ *$//')
    u=$(sed -n 's/^U=//p' "$work/mine/t.log" 2>/dev/null | tr -d '\r' | sed 's/ *$//')
    case $t in
    "$work/shared/zanto-$uid-"*-??????/ZA_00-??????/ZA_00000001.tmp) ;;
    *) bad "the first temporary name is not in a private folder in TMPDIR: '$t'" ;;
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
    start_stopped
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
            flock -n "$ZANTO_CONFIG_DIR/settings.lock" true || break
            kill -CONT "$a"
            tries=$((tries + 1))
            [ $tries -lt 500 ] || break
            sleep 0.01
        done
        if [ $tries -ge 500 ]; then
            # A was never caught holding the lock: no round this time.
            kill -CONT "$a"
            round=$((round + 1))
            continue
        fi
        value=$((2000 + round))
        run "$work/b" "set timeout1 $value, permanently"
        grep -q "^(set timeout1 preference not recorded)" "$work/b/t.log" ||
            bad "round $round: B did not say it wrote nothing: $(cat "$work/b/t.log")"
        kill -CONT "$a"
        grep -q "^set_w${tab}timeout1${tab}$value\$" "$store" && bad "round $round: B wrote without the lock"
        grep -q "^set_w${tab}level${tab}" "$store" || bad "round $round: A's store is not whole: $(cat "$store")"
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
tmpparent)
    # Another user made the per-user folder first.  Run as root the other
    # user is nobody, who also owns the working folder; otherwise the
    # working folder is one open to all without the sticky bit.
    mkdir -m 1777 "$work/shared" && chmod 1777 "$work/shared"
    mkdir "$work/here"
    if [ -n "$other" ]; then
        $other mkdir -m 755 "$work/shared/zanto-$(id -u)"
        chown nobody "$work/here" && chmod 755 "$work/here"
    else
        mkdir -m 777 "$work/shared/zanto-$(id -u)" && chmod 777 "$work/shared/zanto-$(id -u)"
        chmod 777 "$work/here"
    fi
    mkdir -m 777 "$work/open" && chmod 777 "$work/open"
    # With ZANTOTMP unset and then naming a folder open to all: both times
    # the private folder lies in TMPDIR itself.
    for ztmp in "" "$work/open"; do
        rm -f "$work/here/t.log"
        printf 'set linesize 255\ntempfile t\ndisplay "T=`t'"'"'"\ncd "%s"\ntempfile u\ndisplay "U=`u'"'"'"\n' "$work/open" \
            >"$work/t.do"
        (cd "$work/here" && env -u ZANTOTMP ${ztmp:+ZANTOTMP="$ztmp"} TMPDIR="$work/shared" \
            ZANTO_CONFIG_DIR="$work/cfg" HOME="$work" timeout -k 5 60 "$zanto" -q -b do "$work/t.do" \
            </dev/null >"$work/out.txt" 2>&1)
        log=$work/here/t.log
        t=$(sed -n 's/^T=//p' "$log" 2>/dev/null | tr -d '\r' | sed 's/ *$//')
        u=$(sed -n 's/^U=//p' "$log" 2>/dev/null | tr -d '\r' | sed 's/ *$//')
        folder=${t%/*}
        case $folder in
        "$work/shared/zanto-$(id -u)/"*) bad "ZANTOTMP='$ztmp': the temporaries lie in the other user's folder: '$t'" ;;
        "$work/shared/"?*) ;;
        *) bad "ZANTOTMP='$ztmp': the private folder is not in TMPDIR: '$t' ($(cat "$work/out.txt"))" ;;
        esac
        [ "${u%/*}" = "$folder" ] || bad "ZANTOTMP='$ztmp': after cd the name left the private folder: '$u'"
        [ -z "$(ls -A "$work/here" | grep -v '^t\.log$')" ] || bad "ZANTOTMP='$ztmp': the working folder got $(ls -A "$work/here")"
        [ -z "$(ls -A "$work/open")" ] || bad "ZANTOTMP='$ztmp': the open folder got $(ls -A "$work/open")"
        [ ! -e "$folder" ] || bad "ZANTOTMP='$ztmp': the private folder stays after the end: $folder"
    done
    ;;
storeplanted)
    # Each variant: a store holding level 90 that others could have
    # written.  The copy reads none of it and writes nothing there.
    plant() { # <file> <text>: the text in the file, made by the other user when there is one
        if [ -n "$other" ]; then
            $other sh -c 'printf "%s\n" "$2" >"$1"' sh "$1" "$2"
        else
            printf '%s\n' "$2" >"$1"
        fi
    }
    stored="set_w${tab}timeout2${tab}444"
    for variant in openfolder openfile theirs linkopen linkfolder; do
        cfg=$work/$variant/cfg
        mkdir -p "$work/$variant/run" "$work/$variant/elsewhere"
        mkdir -m 700 "$cfg"
        case $variant in
        openfolder) chmod 777 "$cfg" && plant "$cfg/settings" "$stored" ;;
        openfile) printf '%s\n' "$stored" >"$cfg/settings" && chmod 666 "$cfg/settings" ;;
        theirs)
            [ -n "$other" ] || continue
            printf '%s\n' "$stored" >"$cfg/settings" && chown nobody "$cfg/settings" && chmod 644 "$cfg/settings"
            ;;
        linkopen)
            printf '%s\n' "$stored" >"$work/$variant/elsewhere/s" && chmod 646 "$work/$variant/elsewhere/s"
            ln -s "$work/$variant/elsewhere/s" "$cfg/settings"
            ;;
        linkfolder)
            # The user's own file, in a folder others may write to.
            chmod 777 "$work/$variant/elsewhere"
            printf '%s\n' "$stored" >"$work/$variant/elsewhere/s" && chmod 600 "$work/$variant/elsewhere/s"
            ln -s "$work/$variant/elsewhere/s" "$cfg/settings"
            ;;
        esac
        target=$cfg/settings
        [ -L "$target" ] && target=$work/$variant/elsewhere/s
        before=$(cat "$target")
        ZANTO_CONFIG_DIR="$cfg" ZANTOTMP="$work/$variant/run" HOME="$work" run "$work/$variant/run" \
            'display "timeout2 " c(timeout2)
set timeout1 66, permanently'
        all="$(cat "$work/$variant/run/t.log" "$work/$variant/run/out.txt" 2>/dev/null)"
        grep -q "^timeout2 444" "$work/$variant/run/t.log" && bad "$variant: the store was read: $all"
        grep -q "^timeout2 " "$work/$variant/run/t.log" || bad "$variant: the copy did not run: $all"
        case $all in
        *"not read"*) ;;
        *) bad "$variant: no note that the store was not read: $all" ;;
        esac
        grep -q "^(set timeout1 preference not recorded)" "$work/$variant/run/t.log" ||
            bad "$variant: no note that the preference was not recorded: $all"
        [ "$(cat "$target")" = "$before" ] || bad "$variant: the store was written: $(cat "$target")"
        [ -z "$(ls -A "$work/$variant/elsewhere" | grep -v '^s$')" ] ||
            bad "$variant: the link's folder got $(ls -A "$work/$variant/elsewhere")"
    done
    ;;
storeunread)
    # A store larger than any store (two real preferences among 70,000
    # more entries) and a FIFO under the store's name: neither is replaced.
    for variant in large fifo; do
        cfg=$work/$variant/cfg
        mkdir -p "$cfg" "$work/$variant/run"
        chmod 700 "$cfg"
        if [ $variant = large ]; then
            { printf 'set_w\tlevel\t90\nset_w\ttimeout2\t444\n'; seq -f "filler${tab}k%g${tab}a stored value long enough that the whole store is some 5 MB" 1 70000; } \
                >"$cfg/settings"
            chmod 600 "$cfg/settings"
        else
            mkfifo -m 600 "$cfg/settings"
        fi
        [ $variant = fifo ] || sum=$(cksum <"$cfg/settings")
        ZANTO_CONFIG_DIR="$cfg" ZANTOTMP="$work/$variant/run" HOME="$work" run "$work/$variant/run" \
            'set timeout1 66, permanently'
        grep -q "^(set timeout1 preference not recorded)" "$work/$variant/run/t.log" ||
            bad "$variant: no note that the preference was not recorded: $(cat "$work/$variant/run/t.log")"
        if [ $variant = fifo ]; then
            [ -p "$cfg/settings" ] || bad "fifo: the FIFO was replaced"
        else
            [ "$(cksum <"$cfg/settings")" = "$sum" ] || bad "large: the store was replaced: $(head -3 "$cfg/settings")"
        fi
        [ -z "$(ls -A "$cfg" | grep -v -x -e settings -e settings.lock)" ] || bad "$variant: the store's folder got $(ls -A "$cfg")"
    done
    ;;
permnotes)
    # The store's folder is open to all: nothing is written, and each
    # `permanently` says so.
    mkdir -m 777 "$work/cfg" "$work/run" && chmod 777 "$work/cfg"
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/run" HOME="$work" run "$work/run" 'set more 1, permanently
set xptheme on, permanently
set varwindow float, permanently
set revwindow nofloat, permanently
set level 91, permanently'
    for w in more xptheme varwindow revwindow level; do
        grep -q "^(set $w preference not recorded)" "$work/run/t.log" ||
            bad "$w: no note that the preference was not recorded"
    done
    grep -q "preference recorded" "$work/run/t.log" && bad "said recorded: $(cat "$work/run/t.log")"
    [ -z "$(ls -A "$work/cfg")" ] || bad "the open folder got $(ls -A "$work/cfg")"
    ;;
lockheld)
    # Another process of the user's holds the store's lock until the copy
    # has ended.
    mkdir -m 700 "$work/cfg" "$work/run"
    printf 'set_w\tlevel\t90\n' >"$work/cfg/settings"
    chmod 600 "$work/cfg/settings"
    flock "$work/cfg/settings.lock" sh -c 'touch "$1/held"; while [ ! -e "$1/release" ]; do sleep 0.05; done' sh "$work" &
    bg=$!
    i=0
    while [ ! -e "$work/held" ] && [ $i -lt 600 ]; do
        sleep 0.05
        i=$((i + 1))
    done
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/run" HOME="$work" run "$work/run" 'set timeout1 2001, permanently
display "timeout1 " c(timeout1)'
    touch "$work/release"
    wait "$bg"
    bg=""
    grep -q "^(set timeout1 preference not recorded)" "$work/run/t.log" ||
        bad "no note that the preference was not recorded: $(cat "$work/run/t.log")"
    grep -q "^timeout1 2001" "$work/run/t.log" || bad "the setting was not kept for the session"
    [ "$(cat "$work/cfg/settings")" = "$(printf 'set_w\tlevel\t90')" ] ||
        bad "the store was written without the lock: $(cat "$work/cfg/settings")"
    ;;
storelock)
    # The store's folder is the user's and open to others for reading;
    # another user holds a lock on it until the copy has ended.
    [ -n "$other" ] || { echo "skipped: needs root and the user nobody"; exit 77; }
    mkdir -m 755 "$work/cfg" "$work/run" && chmod 755 "$work/cfg"
    mkdir -m 777 "$work/sig" && chmod 777 "$work/sig"
    printf 'set_w\tlevel\t90\n' >"$work/cfg/settings"
    chmod 600 "$work/cfg/settings"
    $other flock "$work/cfg" sh -c 'touch "$1/held"; while [ ! -e "$1/release" ]; do sleep 0.05; done' sh "$work/sig" &
    bg=$!
    i=0
    while [ ! -e "$work/sig/held" ] && [ $i -lt 600 ]; do
        sleep 0.05
        i=$((i + 1))
    done
    [ -e "$work/sig/held" ] || bad "the other user could not lock the folder"
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/run" HOME="$work" run "$work/run" 'set timeout1 2001, permanently
display "timeout1 " c(timeout1)'
    touch "$work/sig/release"
    wait "$bg"
    bg=""
    grep -q "not recorded" "$work/run/t.log" && bad "the preference was not recorded: $(cat "$work/run/t.log")"
    grep -q "^timeout1 2001" "$work/run/t.log" || bad "the copy did not run: $(cat "$work/run/t.log" "$work/run/out.txt")"
    grep -q "^set_w${tab}timeout1${tab}2001\$" "$work/cfg/settings" &&
        grep -q "^set_w${tab}level${tab}90\$" "$work/cfg/settings" ||
        bad "the store lacks the values: $(cat "$work/cfg/settings")"
    # The lock's file stays for the next copy, owner-only.
    [ "$(ls -A "$work/cfg" | tr '\n' ' ')" = "settings settings.lock " ] ||
        bad "the store's folder keeps $(ls -A "$work/cfg")"
    [ "$(stat -c %a "$work/cfg/settings.lock")" = 600 ] || bad "the lock's file is not owner-only"
    ;;
urlfile)
    # A shared sticky folder; each variant puts something at F first (the
    # other user when there is one), then the user starts the web view.
    mkdir -m 1777 "$work/shared" && chmod 1777 "$work/shared"
    mkdir -m 700 "$work/cfg" "$work/tmp"
    printf 'secret\n' >"$work/victim" && chmod 600 "$work/victim"
    as_other() { if [ -n "$other" ]; then $other "$@"; else "$@"; fi; }
    # web <F> <seconds>: starts the web view writing its address to F, in
    # the background ($wpid); its output goes to $work/out.txt.
    web() {
        (cd "$work" && ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/tmp" TMPDIR="$work/tmp" HOME="$work" \
            exec timeout -k 5 "$2" "$zanto" -q --web --port 0 --url-file "$1" </dev/null >"$work/out.txt" 2>&1) &
        wpid=$!
        bg=$wpid
    }
    f=$work/shared/url
    for variant in theirs link fifo; do
        rm -f "$f"
        case $variant in
        theirs)
            [ -n "$other" ] || { echo "theirs: skipped (needs root and the user nobody)"; continue; }
            $other sh -c ': >"$1"' sh "$f"
            ;;
        link) as_other ln -s "$work/victim" "$f" ;;
        fifo) as_other mkfifo -m 666 "$f" ;;
        esac
        web "$f" 60
        wait "$wpid"
        status=$?
        bg=""
        out=$(cat "$work/out.txt")
        case $status in
        0) bad "$variant: the web view started: $out" ;;
        124 | 137) bad "$variant: start-up stalled (status $status): $out" ;;
        esac
        case $out in
        *"$f exists and is not a regular file of yours"*) ;;
        *) bad "$variant: no clear message: $out" ;;
        esac
        case $out in
        *"http://"*) bad "$variant: the address was printed (the page started): $out" ;;
        esac
        case $variant in
        theirs)
            [ -f "$f" ] && [ ! -s "$f" ] && [ "$(stat -c %U "$f")" = nobody ] ||
                bad "theirs: the other user's file changed: $(ls -l "$f")"
            ;;
        link)
            [ -L "$f" ] || bad "link: the link was replaced"
            [ "$(cat "$work/victim")" = secret ] && [ "$(stat -c %a "$work/victim")" = 600 ] ||
                bad "link: its target changed: $(ls -l "$work/victim"; cat "$work/victim")"
            ;;
        fifo) [ -p "$f" ] || bad "fifo: the FIFO was replaced" ;;
        esac
        [ "$(ls -A "$work/shared")" = url ] || bad "$variant: the shared folder got $(ls -A "$work/shared")"
    done
    # Nothing there, and a file of the user's own (open to others): a new
    # owner-only file holds the address.
    for variant in new own; do
        rm -f "$f"
        [ $variant = own ] && printf 'old\n' >"$f" && chmod 644 "$f"
        web "$f" 120
        i=0
        while ! grep -q '^http://127\.0\.0\.1:[0-9]*/?t=' "$f" 2>/dev/null && [ $i -lt 1200 ] &&
            kill -0 "$wpid" 2>/dev/null; do
            sleep 0.05
            i=$((i + 1))
        done
        grep -q '^http://127\.0\.0\.1:[0-9]*/?t=' "$f" 2>/dev/null ||
            bad "$variant: no address in the file: $(cat "$f" "$work/out.txt" 2>&1)"
        [ -f "$f" ] && [ ! -L "$f" ] && [ "$(stat -c %a "$f")" = 600 ] && [ "$(stat -c %u "$f")" = "$(id -u)" ] ||
            bad "$variant: not an owner-only file of the user's: $(ls -l "$f")"
        kill "$wpid" 2>/dev/null
        wait "$wpid" 2>/dev/null
        bg=""
        [ "$(ls -A "$work/shared")" = url ] || bad "$variant: the shared folder got $(ls -A "$work/shared")"
    done
    ;;
sharedfolders)
    # Another user's links to root's private folders in root's sticky
    # folder open to all: no command follows them, as the folder part of a
    # path or its last part (root's own link there is followed).
    [ -n "$other" ] || { echo "skipped: needs root and the user nobody"; exit 77; }
    mkdir -m 1777 "$work/sh" && chmod 1777 "$work/sh"
    mkdir -m 700 "$work/rootdir" "$work/rootdir/sub" "$work/rootcfg" "$work/rooturl" "$work/minedir" "$work/run" \
        "$work/cfg" "$work/tmp"
    printf 'secret\n' >"$work/rootdir/t.dta" && chmod 600 "$work/rootdir/t.dta"
    printf 'set_w\ttimeout1\t11\n' >"$work/rootcfg/settings" && chmod 600 "$work/rootcfg/settings"
    $other ln -s "$work/rootdir" "$work/sh/work"
    $other ln -s "$work/rootcfg" "$work/sh/cfg"
    $other ln -s "$work/rooturl" "$work/sh/evil"
    ln -s "$work/minedir" "$work/sh/mine"
    # cd through their link (the last part, and a folder on the way) fails,
    # and a later save lands where the copy stayed; root's own link is
    # followed.
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/tmp" HOME="$work" run "$work/run" "set obs 1
generate x = 1
capture noisily cd \"$work/sh/work\"
display \"rc cd \" _rc
capture noisily cd \"$work/sh/work/sub\"
display \"rc cdsub \" _rc
capture noisily save t, replace
display \"rc save \" _rc
capture noisily cd \"$work/sh/mine\"
display \"rc mine \" _rc
save t2"
    log=$(cat "$work/run/t.log" "$work/run/out.txt" 2>/dev/null)
    for w in "cd 170" "cdsub 170" "save 0" "mine 0"; do
        grep -q "^rc $w" "$work/run/t.log" || bad "cd: expected rc $w: $log"
    done
    grep -q "unable to change to $work/sh/work" "$work/run/t.log" || bad "cd: no message: $log"
    [ "$(cat "$work/rootdir/t.dta")" = secret ] || bad "cd: root's t.dta behind their link was overwritten"
    [ -f "$work/run/t.dta" ] || bad "cd: the save did not land in the folder the copy stayed in"
    [ -f "$work/minedir/t2.dta" ] || bad "cd: root's own link was not followed"
    # ZANTO_CONFIG_DIR naming their link: the store behind it is neither
    # read (its timeout1 of 11 not taken) nor written.
    mkdir -m 700 "$work/run2"
    ZANTO_CONFIG_DIR="$work/sh/cfg" ZANTOTMP="$work/tmp" HOME="$work" run "$work/run2" 'display "was " c(timeout1)
set timeout1 99, permanently'
    log=$(cat "$work/run2/t.log" "$work/run2/out.txt" 2>/dev/null)
    [ "$(cat "$work/rootcfg/settings")" = "set_w${tab}timeout1${tab}11" ] ||
        bad "config: the store behind their link was written: $(cat "$work/rootcfg/settings")"
    [ "$(ls -A "$work/rootcfg")" = settings ] || bad "config: their link's folder got $(ls -A "$work/rootcfg")"
    grep -q "^was 11" "$work/run2/t.log" && bad "config: the store behind their link was read: $log"
    grep -q "not recorded" "$work/run2/t.log" || bad "config: no note that the preference was not recorded: $log"
    # Nor is a store's folder made inside theirs.
    ZANTO_CONFIG_DIR="$work/sh/cfg/a/b" ZANTOTMP="$work/tmp" HOME="$work" run "$work/run2" 'set timeout1 98, permanently'
    [ "$(ls -A "$work/rootcfg")" = settings ] || bad "config: a folder was made behind their link: $(ls -AR "$work/rootcfg")"
    grep -q "not recorded" "$work/run2/t.log" || bad "config a/b: no note that the preference was not recorded"
    # --url-file in a folder reached through their link: refused, and the
    # address with its token goes nowhere.
    (cd "$work/run" && ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/tmp" HOME="$work" \
        timeout -k 5 60 "$zanto" -q --web --port 0 --url-file "$work/sh/evil/url.txt" </dev/null >"$work/out.txt" 2>&1)
    status=$?
    out=$(cat "$work/out.txt")
    [ "$status" -ne 0 ] && [ "$status" -ne 124 ] && [ "$status" -ne 137 ] ||
        bad "url-file: the web view started or stalled (status $status): $out"
    [ -z "$(ls -A "$work/rooturl")" ] || bad "url-file: the address went through their link: $(ls -A "$work/rooturl")"
    case $out in
    *"cannot write $work/sh/evil/url.txt"*) ;;
    *) bad "url-file: no clear message: $out" ;;
    esac
    ;;
besidetemps)
    # The temporary a save writes beside its target in a shared sticky
    # folder: the other user cannot squat its name in advance, and the
    # sweep of ended copies' temporaries removes only the user's own.
    [ -n "$other" ] || { echo "skipped: needs root and the user nobody"; exit 77; }
    mkdir -m 1777 "$work/sh" && chmod 1777 "$work/sh"
    mkdir -m 700 "$work/run" "$work/cfg"
    dead=$(sh -c 'echo $$')
    $other sh -c ': >"$1/.ZAs$2_1.tmp"' sh "$work/sh" "$dead"
    printf 'x\n' >"$work/sh/.ZAs${dead}_2.tmp"
    printf 'set obs 2\ngenerate x = _n\nforvalues i = 1/20 {\n' >"$work/run/t.do"
    printf '    capture noisily save "%s/d`i'"'"'.dta"\n    display "rc `i'"'"' " _rc\n}\n' "$work/sh" >>"$work/run/t.do"
    # The copy waits stopped until the other user has made the names its
    # temporaries would have had: 20 of them, after its process id.
    start_stopped
    $other sh -c 'n=1; while [ $n -le 20 ]; do : >"$1/.ZAs$2_$n.tmp"; n=$((n + 1)); done' sh "$work/sh" "$pid"
    kill -CONT "$pid"
    wait "$pid"
    bg=""
    log=$(cat "$work/run/t.log" "$work/run/out.txt" 2>/dev/null)
    n=1
    while [ $n -le 20 ]; do
        grep -q "^rc $n 0" "$work/run/t.log" || bad "save $n failed: $log"
        [ -f "$work/sh/d$n.dta" ] || bad "d$n.dta was not saved"
        [ -f "$work/sh/.ZAs${pid}_$n.tmp" ] && [ ! -s "$work/sh/.ZAs${pid}_$n.tmp" ] ||
            bad "the other user's .ZAs${pid}_$n.tmp changed"
        n=$((n + 1))
    done
    [ -f "$work/sh/.ZAs${dead}_1.tmp" ] || bad "the sweep removed the other user's file"
    [ ! -e "$work/sh/.ZAs${dead}_2.tmp" ] || bad "the sweep left the user's own temporary of an ended copy"
    left=$(find "$work/sh" -name '.ZAs*' -user "$(id -u)")
    [ -z "$left" ] || bad "temporaries of the user's left: $left"
    ;;
termclean)
    # A copy ended by SIGTERM while its exit steps cannot finish (a console
    # copy waiting at its prompt, the web view) leaves nothing for good: the
    # next copy of the instance clears its private folder and the dataset
    # that `tempfile` named in it.
    mkdir -m 700 "$work/run" "$work/cfg" "$work/tmp"
    for variant in console web; do
        rm -rf "$work/tmp" && mkdir -m 700 "$work/tmp"
        rm -f "$work/run/out.txt" "$work/run/t.log" "$work/run/in"
        feeder=""
        case $variant in
        console)
            # The input stays open: the copy waits at its prompt.
            mkfifo "$work/run/in"
            (cd "$work/run" && ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/tmp" HOME="$work" \
                exec "$zanto" -q <in >out.txt 2>&1) &
            pid=$!
            printf 'tempfile t\nset obs 1\ngenerate x = 1\nsave `t'"'"'\ndisplay "T=`t'"'"'"\n' >"$work/run/cmds"
            (cat "$work/run/cmds" && exec sleep 600) >"$work/run/in" &
            feeder=$!
            ;;
        web)
            (cd "$work/run" && ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/tmp" HOME="$work" \
                exec "$zanto" -q --web --port 0 </dev/null >out.txt 2>&1) &
            pid=$!
            ;;
        esac
        bg="$pid $feeder"
        i=0
        while [ $i -lt 1200 ]; do
            case $variant in
            console) grep -q "^T=" "$work/run/out.txt" 2>/dev/null && break ;;
            web) grep -q "^http://" "$work/run/out.txt" 2>/dev/null && break ;;
            esac
            sleep 0.05
            i=$((i + 1))
        done
        priv=$(ls -d "$work/tmp"/ZA_00-?????? 2>/dev/null)
        [ -n "$priv" ] || bad "$variant: no private folder while running: $(cat "$work/run/out.txt")"
        [ $variant = web ] || [ -n "$(ls -A "$priv" 2>/dev/null)" ] || bad "$variant: no dataset in the private folder"
        kill -TERM "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        [ -z "$feeder" ] || { kill "$feeder" 2>/dev/null; wait "$feeder" 2>/dev/null; }
        bg=""
        # The next copy of the instance.
        ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/tmp" HOME="$work" run "$work/run" 'display "next"'
        grep -q "^next" "$work/run/t.log" || bad "$variant: the next copy did not run: $(cat "$work/run/out.txt")"
        [ ! -e "$priv" ] || bad "$variant: the ended copy's private folder stays: $(ls -lA "$priv")"
        left=$(ls -A "$work/tmp")
        [ -z "$left" ] || bad "$variant: left in the temporary folder: $left"
    done
    ;;
honesterrors)
    # A writer that cannot write says why, with the matching code: run as
    # nobody, every `replace` writer over root's file (open to all) in a
    # sticky folder open to all says the file cannot be modified or erased
    # (r(608)), not "insufficient disk space"; a name that grows past the
    # file system's limit in UTF-8 (130 Latin-1 letters, 260 bytes) says
    # the name is too long (r(4011)).
    nobody_runs || { echo "skipped: needs root and the user nobody able to run $zanto"; exit 77; }
    runas=$other
    mkdir -m 1777 "$work/sh" && chmod 1777 "$work/sh"
    mkdir -m 700 "$work/run" "$work/cfg" && chown nobody "$work/run" "$work/cfg"
    names="d.dta o.out l.log w.txt c.txt"
    for n in $names; do
        printf 'roots\n' >"$work/sh/$n" && chmod 666 "$work/sh/$n"
    done
    printf 'copied\n' >"$work/run/src.txt" && chown nobody "$work/run/src.txt"
    long=$(awk 'BEGIN { for (i = 0; i < 130; i++) printf "\351" }')
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/run" HOME="$work/run" run "$work/run" "set obs 2
generate x = _n
capture noisily save \"$work/sh/d.dta\", replace
display \"rc save \" _rc
capture noisily outsheet x using \"$work/sh/o.out\", replace
display \"rc outsheet \" _rc
capture noisily log using \"$work/sh/l.log\", replace
display \"rc log \" _rc
capture log close
capture noisily file open h using \"$work/sh/w.txt\", write replace
display \"rc file \" _rc
capture file close h
capture noisily copy src.txt \"$work/sh/c.txt\", replace
display \"rc copy \" _rc
capture noisily save \"$long.dta\"
display \"rc long \" _rc"
    log=$(cat "$work/run/t.log" "$work/run/out.txt" 2>/dev/null)
    for w in save:608 outsheet:608 log:608 file:608 copy:608 long:4011; do
        rc=$(sed -n "s/^rc ${w%:*} //p" "$work/run/t.log" | tr -d '\r ')
        [ "$rc" = "${w#*:}" ] || bad "${w%:*}: rc '$rc', not ${w#*:}: $log"
    done
    for n in $names; do
        [ "$(cat "$work/sh/$n")" = roots ] && [ "$(stat -c %U "$work/sh/$n")" = root ] || bad "$n: root's file changed"
        grep -q "file $work/sh/$n .*cannot be modified or erased" "$work/run/t.log" || bad "$n: not said: $log"
    done
    grep -q "name too long" "$work/run/t.log" || bad "long: no message that the name is too long: $log"
    [ -z "$(ls -A "$work/run" | grep -a '\.dta$')" ] || bad "long: a file was made: $(ls -A "$work/run")"
    grep -q "insufficient disk space" "$work/run/t.log" && bad "a writer said the disk was full: $log"
    ;;
tmpsquat)
    # The other user made zanto-<uid> first and planted the 999 instance
    # markers (each naming a live process), the claims' lock as a FIFO and
    # folders that look like the user's own in the sticky TMPDIR.
    [ -n "$other" ] || { echo "skipped: needs root and the user nobody"; exit 77; }
    uid=$(id -u)
    mkdir -m 1777 "$work/shared" && chmod 1777 "$work/shared"
    $other mkdir -m 755 "$work/shared/zanto-$uid"
    # shellcheck disable=SC2016
    $other sh -c 'cd "$1" || exit 1
        awk "BEGIN { d = \"0123456789abcdefghijklmnopqrstuvwx\"
            for (i = 0; i <= 998; i++) print \"ZA_\" substr(d, int(i / 34) + 1, 1) substr(d, i % 34 + 1, 1) \"000000.tmp\" }" |
            while read -r n; do printf 1 >"$n"; done
        mkfifo -m 666 ZAlock.tmp
        mkdir -m 700 "zanto-$2-999999-abcdef" "zanto-$2-1-abcdef"' sh "$work/shared" "$uid"
    planted=$(ls -A "$work/shared" | wc -l)
    [ "$planted" -eq 1003 ] || bad "the other user planted $planted names"
    mkdir "$work/run"
    # A copy killed while it runs: its own folder is left for the next.
    printf 'set linesize 255\ntempfile t\ndisplay "T=`t'"'"'"\nsleep 100000\n' >"$work/run/k.do"
    (cd "$work/run" && exec env -u ZANTOTMP TMPDIR="$work/shared" ZANTO_CONFIG_DIR="$work/cfg" HOME="$work" \
        "$zanto" -q -b do k.do </dev/null >/dev/null 2>&1) &
    k=$!
    bg=$k
    i=0
    while ! grep -q "^T=" "$work/run/k.log" 2>/dev/null && [ $i -lt 1200 ] && kill -0 "$k" 2>/dev/null; do
        sleep 0.05
        i=$((i + 1))
    done
    killed=$(sed -n 's/^T=//p' "$work/run/k.log" 2>/dev/null | tr -d '\r' | sed 's/ *$//')
    kill -9 "$k" 2>/dev/null
    wait "$k" 2>/dev/null
    bg=""
    killed=${killed%/*}
    killed=${killed%/*}
    case $killed in
    "$work/shared/zanto-$uid-$k-"??????) ;;
    *) bad "the killed copy had no folder of its own in TMPDIR: '$killed' ($(cat "$work/run/k.log" 2>&1))" ;;
    esac
    # With ZANTOTMP empty (not used), and naming the same shared folder.
    for ztmp in "" "$work/shared"; do
        ZANTOTMP="$ztmp" TMPDIR="$work/shared" ZANTO_CONFIG_DIR="$work/cfg" HOME="$work" \
            run "$work/run" 'set linesize 255
tempfile t
display "T=`t'"'"'"
preserve
display "ran on"'
        status=$?
        log=$(cat "$work/run/t.log" "$work/run/out.txt" 2>/dev/null)
        [ "$status" -eq 0 ] || bad "ZANTOTMP='$ztmp': start-up stopped (status $status): $log"
        grep -q "^ran on" "$work/run/t.log" 2>/dev/null || bad "ZANTOTMP='$ztmp': the do-file did not run: $log"
        t=$(sed -n 's/^T=//p' "$work/run/t.log" 2>/dev/null | tr -d '\r' | sed 's/ *$//')
        case $t in
        "$work/shared/zanto-$uid-"*-??????/ZA_00-??????/ZA_00000001.tmp) ;;
        *) bad "ZANTOTMP='$ztmp': the temporary is not in a folder of the copy's own: '$t'" ;;
        esac
        # Left: the other user's names alone (the killed copy's folder gone).
        mine=$(find "$work/shared" -mindepth 1 -maxdepth 1 -user "$uid")
        [ -z "$mine" ] || bad "ZANTOTMP='$ztmp': the user's names stay in TMPDIR: $mine"
        [ "$(ls -A "$work/shared" | wc -l)" -eq 1003 ] || bad "ZANTOTMP='$ztmp': a plant was removed"
    done
    ;;
sharedlinks)
    [ -n "$other" ] || { echo "skipped: needs root and the user nobody"; exit 77; }
    # One do-file runs each writer with `replace` onto the names in folder
    # `$d'; each return code is shown.
    writers='set obs 2
generate x = _n
label define lab 1 "one"
capture noisily save "`d'"'"'/d.dta", replace
display "rc save " _rc
capture noisily outsheet x using "`d'"'"'/o.out", replace
display "rc outsheet " _rc
capture noisily outfile x using "`d'"'"'/f.raw", replace
display "rc outfile " _rc
capture noisily log using "`d'"'"'/l.log", replace
display "rc log " _rc
capture log close
capture noisily file open h using "`d'"'"'/w.txt", write replace
display "rc file " _rc
capture file write h "new" _n
capture file close h
capture noisily label save lab using "`d'"'"'/lab.do", replace
display "rc label " _rc
capture noisily copy "`s'"'"'" "`d'"'"'/c.txt", replace
display "rc copy " _rc
capture noisily log using "`d'"'"'/l.log", append
display "rc logappend " _rc
capture log close
capture noisily file open h using "`d'"'"'/w.txt", write append
display "rc fileappend " _rc
capture file close h
capture noisily file open h using "`d'"'"'/o.out", read write
display "rc filerw " _rc
capture file close h
capture noisily copy "`s'"'"'" "`d'"'"'/c.txt", append
display "rc copyappend " _rc'
    names="d.dta o.out f.raw l.log w.txt lab.do c.txt"
    mkdir -m 1777 "$work/shared" "$work/theirs" && chmod 1777 "$work/shared" "$work/theirs"
    chown nobody "$work/theirs"
    mkdir -m 700 "$work/victims" "$work/own" "$work/mine" "$work/run"
    printf 'copied\n' >"$work/src.txt"
    for n in $names; do
        # nobody's links in root's sticky folder, to root's private files
        printf 'secret\n' >"$work/victims/$n" && chmod 600 "$work/victims/$n"
        $other ln -s "$work/victims/$n" "$work/shared/$n"
        # root's own private files, replaced where they are
        printf 'old\n' >"$work/own/$n" && chmod 600 "$work/own/$n"
        # root's own links in a sticky folder of nobody's, and nobody's
        # links in it (the folder owner's), to root's private files
        printf 'old\n' >"$work/mine/$n" && chmod 600 "$work/mine/$n"
        mkdir -p "$work/theirs/mine" "$work/theirs/folder" && chmod 1777 "$work/theirs/mine" "$work/theirs/folder"
        chown nobody "$work/theirs/mine" "$work/theirs/folder"
        ln -s "$work/mine/$n" "$work/theirs/mine/$n"
        printf 'old\n' >"$work/mine/f_$n" && chmod 600 "$work/mine/f_$n"
        $other ln -s "$work/mine/f_$n" "$work/theirs/folder/$n"
    done
    for d in "$work/shared" "$work/own" "$work/theirs/mine" "$work/theirs/folder"; do
        rm -f "$work/run/t.log"
        ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/run" HOME="$work" run "$work/run" "local d \"$d\"
local s \"$work/src.txt\"
$writers"
        log=$(cat "$work/run/t.log" "$work/run/out.txt" 2>/dev/null)
        for w in save outsheet outfile log file label copy logappend fileappend filerw copyappend; do
            rc=$(sed -n "s/^rc $w //p" "$work/run/t.log" | tr -d '\r ')
            if [ "$d" = "$work/shared" ]; then
                [ "$rc" = 603 ] || bad "$w followed another user's link (rc '$rc'): $log"
            else
                [ "$rc" = 0 ] || bad "$w in $d: rc '$rc': $log"
            fi
        done
        for n in $names; do
            case $d in
            "$work/shared")
                [ "$(cat "$work/victims/$n")" = secret ] || bad "$n: the link's target was written"
                [ "$(stat -c %a "$work/victims/$n")" = 600 ] || bad "$n: the link's target changed mode"
                [ -L "$d/$n" ] || bad "$n: another user's link was removed"
                grep -q "file $d/$n could not be opened" "$work/run/t.log" || bad "$n: the link is not named: $log"
                continue
                ;;
            "$work/own") f=$d/$n ;;
            "$work/theirs/mine") f=$work/mine/$n ;;
            *) f=$work/mine/f_$n ;;
            esac
            [ "$d" = "$work/own" ] || [ -L "$d/$n" ] || bad "$n: the link in $d was replaced"
            [ "$(cat "$f")" != old ] || bad "$n: $f was not written through $d"
            [ "$(stat -c %a "$f")" = 600 ] || bad "$n: $f is now $(stat -c %a "$f"), not 600"
        done
    done
    [ -z "$(ls -A "$work/victims" | grep -v -x -e d.dta -e o.out -e f.raw -e l.log -e w.txt -e lab.do -e c.txt)" ] ||
        bad "the victims' folder got $(ls -A "$work/victims")"
    ;;
swapexit)
    [ -n "$other" ] || { echo "skipped: needs root and the user nobody"; exit 77; }
    # TMPDIR is root's folder t inside nobody's folder: the do-file makes
    # temporaries, then nobody moves t away and makes a folder of its own
    # in its place.
    mkdir -m 755 "$work/nob" && chown nobody "$work/nob"
    mkdir -m 755 "$work/nob/t" "$work/run"
    printf 'tempfile a\nfile open h using `a'"'"', write\nfile write h "x" _n\nfile close h\n' >"$work/run/t.do"
    printf 'preserve\nset obs 3\ngenerate x = 1\ntempfile b\nsave `b'"'"'\n' >>"$work/run/t.do"
    # The copy says it is ready and waits until the folder was swapped.
    cat >>"$work/run/t.do" <<EOF
file open r using "$work/run/ready", write
file close r
local n 0
capture confirm file "$work/run/go"
while _rc & \`n' < 1200 {
    sleep 100
    local n = \`n' + 1
    capture confirm file "$work/run/go"
}
display "swapped"
EOF
    (cd "$work/run" && env -u ZANTOTMP TMPDIR="$work/nob/t" ZANTO_CONFIG_DIR="$work/cfg" HOME="$work" \
        timeout -k 5 180 "$zanto" -q -b do t.do </dev/null >"$work/run/out.txt" 2>&1) &
    bg=$!
    i=0
    while [ ! -e "$work/run/ready" ] && [ $i -lt 1200 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    $other sh -c 'mv "$1/t" "$1/moved" && mkdir "$1/t"' sh "$work/nob"
    touch "$work/run/go"
    wait "$bg"
    bg=""
    grep -q "^swapped" "$work/run/t.log" || bad "the copy did not run: $(cat "$work/run/t.log" "$work/run/out.txt")"
    [ -d "$work/nob/moved" ] || bad "the folder was not moved: $(cat "$work/run/t.log")"
    left=$(find "$work/nob/moved" -name 'ZA*' 2>/dev/null)
    [ -z "$left" ] || bad "left behind after a normal exit: $left"
    ;;
batchlog)
    [ -n "$other" ] || { echo "skipped: needs root and the user nobody"; exit 77; }
    mkdir -m 1777 "$work/shared" && chmod 1777 "$work/shared"
    mkdir -m 700 "$work/victims" "$work/cfg" "$work/tmp"
    printf 'secret\n' >"$work/victims/v" && chmod 600 "$work/victims/v"
    $other ln -s "$work/victims/v" "$work/shared/link.log"
    $other ln -s "$work/victims/new" "$work/shared/dangling.log"
    $other mkfifo -m 666 "$work/shared/fifo.log"
    $other sh -c 'printf "theirs\n" >"$1" && chmod 666 "$1"' sh "$work/shared/theirs.log"
    for job in link dangling fifo theirs; do
        printf 'display "ran %s"\n' "$job" >"$work/shared/$job.do"
        (cd "$work/shared" && ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/tmp" HOME="$work" \
            timeout -k 5 120 "$zanto" -q -b do "$job.do" </dev/null >"$work/out.txt" 2>&1)
        status=$?
        out=$(cat "$work/out.txt")
        case $job in
        theirs)
            [ "$status" = 0 ] || bad "theirs: status $status: $out"
            f=$work/shared/theirs.log
            [ "$(stat -c %U "$f")" = "$(id -un)" ] || bad "theirs: the log is not the user's: $(ls -l "$f")"
            [ "$(stat -c %a "$f")" != 666 ] || bad "theirs: the log kept the other user's mode 0666"
            grep -q "ran theirs" "$f" || bad "theirs: no log: $(cat "$f")"
            ;;
        *)
            case $status in
            0) bad "$job: the run went on (status 0): $out" ;;
            124 | 137) bad "$job: the run stalled (status $status): $out" ;;
            esac
            case $out in
            *"unable to open"*) ;;
            *) bad "$job: no message: $out" ;;
            esac
            ;;
        esac
    done
    [ "$(cat "$work/victims/v")" = secret ] && [ "$(stat -c %a "$work/victims/v")" = 600 ] ||
        bad "link: the private file was written: $(ls -l "$work/victims/v"; cat "$work/victims/v")"
    [ ! -e "$work/victims/new" ] || bad "dangling: a file was made where the link leads"
    [ -L "$work/shared/link.log" ] && [ -L "$work/shared/dangling.log" ] && [ -p "$work/shared/fifo.log" ] ||
        bad "another user's entries were replaced: $(ls -l "$work/shared")"
    ;;
appendswap)
    [ -n "$other" ] || { echo "skipped: needs root and the user nobody"; exit 77; }
    mkdir -m 1777 "$work/shared" && chmod 1777 "$work/shared"
    mkdir -m 700 "$work/victims" "$work/run"
    printf 'secret\n' >"$work/victims/v" && chmod 600 "$work/victims/v"
    printf 'copied\n' >"$work/src.txt"
    # The other user flips a link in and out of F until told to stop.
    $other sh -c 'while [ ! -e "$3" ]; do ln -s "$1" "$2" 2>/dev/null; rm -f "$2" 2>/dev/null; done' sh \
        "$work/victims/v" "$work/shared/F" "$work/shared/stop" &
    bg=$!
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/run" HOME="$work" run "$work/run" "local f \"$work/shared/F\"
forvalues i = 1/400 {
    capture file open h using \"\`f'\", write append
    capture file write h \"appended\" _n
    capture file close h
    capture log using \"\`f'\", append text
    capture log close
    capture copy \"$work/src.txt\" \"\`f'\", append
    capture erase \"\`f'\"
}
display \"done\""
    touch "$work/shared/stop"
    wait "$bg"
    bg=""
    grep -q "^done" "$work/run/t.log" || bad "the do-file did not run: $(cat "$work/run/t.log" "$work/run/out.txt")"
    [ "$(cat "$work/victims/v")" = secret ] && [ "$(stat -c %a "$work/victims/v")" = 600 ] ||
        bad "an append wrote into the private file: $(ls -l "$work/victims/v"; head -c 300 "$work/victims/v")"
    ;;
colon)
    [ -n "$other" ] || { echo "skipped: needs root and the user nobody"; exit 77; }
    mkdir -m 1777 "$work/shared" && chmod 1777 "$work/shared"
    mkdir -m 700 "$work/victims" "$work/run" "$work/own"
    printf 'copied\n' >"$work/src.txt"
    for n in a.log b.txt c.txt; do
        printf 'secret\n' >"$work/victims/$n" && chmod 600 "$work/victims/$n"
        $other ln -s "$work/victims/$n" "$work/shared/$n"
    done
    printf 'old\n' >"$work/own/c.txt"
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/run" HOME="$work" run "$work/run" "local d \"$work/shared\"
capture noisily log using \"\`d'/a.log:\", append text
display \"rc log \" _rc
capture log close
capture noisily cmdlog using \"\`d'/b.txt:\", append
display \"rc cmdlog \" _rc
capture cmdlog close
capture noisily copy \"$work/src.txt\" \"\`d'/c.txt:\", append
display \"rc copy \" _rc
capture noisily copy \"$work/src.txt\" \"$work/own/c.txt:\", append
display \"rc owncopy \" _rc"
    log=$(cat "$work/run/t.log" "$work/run/out.txt" 2>/dev/null)
    for w in log cmdlog copy; do
        rc=$(sed -n "s/^rc $w //p" "$work/run/t.log" | tr -d '\r ')
        [ "$rc" = 603 ] || bad "$w with a colon followed another user's link (rc '$rc'): $log"
    done
    for n in a.log b.txt c.txt; do
        [ "$(cat "$work/victims/$n")" = secret ] || bad "$n: the link's target was written: $log"
        [ -L "$work/shared/$n" ] || bad "$n: another user's link was removed"
        grep -q "file $work/shared/$n could not be opened" "$work/run/t.log" || bad "$n: the link is not named: $log"
    done
    rc=$(sed -n "s/^rc owncopy //p" "$work/run/t.log" | tr -d '\r ')
    [ "$rc" = 0 ] && [ "$(cat "$work/own/c.txt")" = copied ] || bad "owncopy: rc '$rc', $(cat "$work/own/c.txt"): $log"
    ;;
theirfile)
    [ -n "$other" ] || { echo "skipped: needs root and the user nobody"; exit 77; }
    mkdir -m 1777 "$work/shared" && chmod 1777 "$work/shared"
    mkdir -m 700 "$work/run"
    printf 'copied\n' >"$work/src.txt"
    plant() {
        for n in d.dta o.out f.raw l.log w.txt lab.do c.txt; do
            rm -f "$work/shared/$n"
            $other sh -c 'printf "theirs\n" >"$1" && chmod 666 "$1"' sh "$work/shared/$n"
        done
    }
    me=$(id -un)
    umask 022
    plant
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/run" HOME="$work" run "$work/run" "local d \"$work/shared\"
set obs 2
generate x = _n
label define lab 1 \"one\"
capture noisily save \"\`d'/d.dta\", replace
display \"rc save \" _rc
capture noisily outsheet x using \"\`d'/o.out\", replace
display \"rc outsheet \" _rc
capture noisily outfile x using \"\`d'/f.raw\", replace
display \"rc outfile \" _rc
capture noisily log using \"\`d'/l.log\", replace
display \"rc log \" _rc
capture log close
capture noisily file open h using \"\`d'/w.txt\", write replace
display \"rc file \" _rc
capture file write h \"new\" _n
capture file close h
capture noisily label save lab using \"\`d'/lab.do\", replace
display \"rc label \" _rc
capture noisily copy \"$work/src.txt\" \"\`d'/c.txt\", replace
display \"rc copy \" _rc"
    log=$(cat "$work/run/t.log" "$work/run/out.txt" 2>/dev/null)
    for w in save outsheet outfile log file label copy; do
        rc=$(sed -n "s/^rc $w //p" "$work/run/t.log" | tr -d '\r ')
        [ "$rc" = 0 ] || bad "$w: rc '$rc': $log"
    done
    for n in d.dta o.out f.raw l.log w.txt lab.do c.txt; do
        f=$work/shared/$n
        [ "$(stat -c %U "$f")" = "$me" ] || bad "$n: the new file is not the user's: $(ls -l "$f")"
        [ "$(stat -c %a "$f")" = 644 ] || bad "$n: the new file has mode $(stat -c %a "$f"), not the default 644"
    done
    # The writers with append write in place: another user's file is refused.
    plant
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work/run" HOME="$work" run "$work/run" "local d \"$work/shared\"
capture noisily log using \"\`d'/l.log\", append
display \"rc logappend \" _rc
capture log close
capture noisily file open h using \"\`d'/w.txt\", write append
display \"rc fileappend \" _rc
capture file close h
capture noisily file open h using \"\`d'/o.out\", read write
display \"rc filerw \" _rc
capture file close h
capture noisily copy \"$work/src.txt\" \"\`d'/c.txt\", append
display \"rc copyappend \" _rc"
    log=$(cat "$work/run/t.log" "$work/run/out.txt" 2>/dev/null)
    for w in logappend fileappend filerw copyappend; do
        rc=$(sed -n "s/^rc $w //p" "$work/run/t.log" | tr -d '\r ')
        [ "$rc" = 603 ] || bad "$w wrote into another user's file (rc '$rc'): $log"
    done
    for n in l.log w.txt o.out c.txt; do
        f=$work/shared/$n
        [ "$(cat "$f")" = theirs ] && [ "$(stat -c %U "$f")" = nobody ] || bad "$n: their file changed: $(ls -l "$f")"
        grep -q "file $f could not be opened" "$work/run/t.log" || bad "$n: the file is not named: $log"
    done
    ;;
*)
    bad "unknown case $case_name"
    ;;
esac
[ "$fail" -eq 0 ] && echo "passed"
exit $fail
