#!/bin/sh
# The temporary folder among other users and other copies:
#   clean  - when the shared temporary folder cannot be used, the program
#            works in the current folder and a normal end leaves that
#            folder as it was;
#   stall  - start-up never waits for good on what others put in a shared
#            temporary folder: a FIFO under the name of an instance marker,
#            a lock file held by another process of this user's, and (run as
#            root) another user's lock file open to all and held;
#   race   - (run as root) another user swaps the folder a killed copy left
#            for a link to a victim's folder, again and again, while new
#            copies start in that shared folder and clear what it left:
#            nothing of the victim's is ever removed (the loop stops at the
#            first loss, or after 20 s).
#   tempdir.sh <zanto binary> <case>
set -u
zanto=$1
case_name=$2
ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export ASAN_OPTIONS
work=$(mktemp -d /tmp/ztmpd.XXXXXXXX)
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
fail=0
bad() { echo "FAIL: $*"; fail=1; }
printf 'di "ran to the end"\n' > "$work/t.do"

# start <folder> [variable=value...]: runs t.do in batch mode in the folder,
# with the environment given and no ZANTOTMP unless given; a start that has
# not ended after 60 s is stopped and counts as stalled.
start() {
    dir=$1; shift
    cp "$work/t.do" "$dir/t.do"
    (cd "$dir" && env -u ZANTOTMP TMPDIR="$work/shared" ZANTO_CONFIG_DIR="$work/.config" HOME="$work" "$@" \
        timeout -k 5 60 "$zanto" -q -b do t.do </dev/null >"$work/out.txt" 2>&1)
    status=$?
    [ "$status" -ne 124 ] && [ "$status" -ne 137 ] || { bad "$dir: start-up stalled"; return 1; }
    [ "$status" -eq 0 ] || { bad "$dir: exit status $status: $(cat "$work/out.txt")"; return 1; }
    tr -d '\r' < "$dir/t.log" | grep -q "^ran to the end$" || { bad "$dir: the do-file did not run"; return 1; }
    rm -f "$dir/t.do" "$dir/t.log"
}

# The shared temporary folder of this user's cannot be used: a file stands
# under its name, so that the program falls back to the current folder.
mkdir "$work/shared"
: > "$work/shared/zanto-$(id -u)"

# hold <file> [as-user prefix...]: another process holds an exclusive flock
# on the file until the end ($holder).
hold() {
    f=$1; shift
    "$@" perl -e 'open(F, ">>", $ARGV[0]) or die "$!"; flock(F, 2) or die "$!"; sleep 600' "$f" &
    holder=$!
    i=0
    while flock -n "$f" true 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
}

asnobody=""
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
    asnobody="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups"
    chmod 755 "$work"
fi

case $case_name in
clean)
    mkdir "$work/here"
    start "$work/here" && {
        left=$(ls -A "$work/here")
        [ -z "$left" ] || bad "the current folder keeps: $left"
    }
    ;;
stall)
    # A FIFO where the first instance's marker would be: instance 0 counts
    # as taken, and the FIFO stays as it was.
    mkdir "$work/fifo" && mkfifo "$work/fifo/ZA_00000000.tmp"
    start "$work/fifo" ZANTOTMP="$work/fifo" && { [ -p "$work/fifo/ZA_00000000.tmp" ] || bad "fifo: the FIFO is gone"; }
    # The lock file held for good by another process of this user's.
    mkdir "$work/held" && : > "$work/held/ZAlock.tmp" && chmod 600 "$work/held/ZAlock.tmp"
    hold "$work/held/ZAlock.tmp"
    start "$work/held" ZANTOTMP="$work/held"
    kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; holder=""
    # Another user's lock file, open to all, held for good by that user.
    if [ -n "$asnobody" ]; then
        mkdir -m 1777 "$work/other"
        $asnobody sh -c 'umask 0; : > "$1"' sh "$work/other/ZAlock.tmp"
        hold "$work/other/ZAlock.tmp" $asnobody
        start "$work/other" ZANTOTMP="$work/other"
        kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; holder=""
    else
        echo "the case of another user's lock file needs root and the user nobody: not run"
    fi
    ;;
race)
    if [ -z "$asnobody" ]; then
        echo "skipped: another user's swaps need root and the user nobody"
        exit 77
    fi
    share=$work/share victim=$work/victim
    mkdir -m 777 "$share"  # shared, and without the sticky bit
    $asnobody test -w "$share" || { echo "skipped: nobody cannot write to $share"; exit 77; }
    mkdir -m 700 "$victim"
    # The victim's files; a killed copy's folder may hold files of any name,
    # here the same names.
    names=$(seq -f 'f%03g' 1 200)
    (cd "$victim" && touch $names)
    sh -c 'exit 0' & dead=$!
    wait "$dead"
    # The other user: the left folder moved aside, a link to the victim's
    # folder under its name for 2 ms, the folder back for 2 ms; again and
    # again for 60 s at most.
    $asnobody perl -e '
        my ($dir, $victim) = @ARGV;
        chdir $dir or die "$!";
        my $end = time + 60;
        while (time < $end) {
            if (rename("ZA_00-left01", ".hold")) {
                symlink($victim, "ZA_00-left01");
                select(undef, undef, undef, 0.002);
                unlink("ZA_00-left01");
                rename(".hold", "ZA_00-left01");
            }
            select(undef, undef, undef, 0.002);
        }' "$share" "$victim" &
    holder=$!
    # Copies start one after the other for 20 s, each after a copy killed
    # there left its marker (naming a process that has ended) and its
    # folder with files in it.
    n=0
    end=$(($(date +%s) + 20))
    while [ "$(date +%s)" -lt "$end" ] && [ "$(ls "$victim" | wc -l)" -eq 200 ]; do
        printf '%s' "$dead" > "$share/ZA_00000000.tmp"
        if [ ! -e "$share/ZA_00-left01" ] && [ ! -e "$share/.hold" ]; then
            rm -rf "$share/.prep" && mkdir -m 700 "$share/.prep"
            (cd "$share/.prep" && touch $names)
            mv -T "$share/.prep" "$share/ZA_00-left01" 2>/dev/null
        fi
        start "$share" || break
        n=$((n + 1))
    done
    kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; holder=""
    left=$(ls "$victim" | wc -l)
    [ "$left" -eq 200 ] || bad "the victim's folder lost $((200 - left)) of 200 files by start $n"
    echo "$n starts"
    ;;
*)
    bad "unknown case $case_name"
    ;;
esac
exit $fail
