#!/bin/sh
# The temporary folder among other users and other copies:
#   clean  - when this user's folder in the shared temporary folder cannot
#            be used, the program works in a private folder of a random
#            name beside it, and a normal end leaves the current folder as
#            it was;
#   stall  - start-up never waits for good on what others put in a shared
#            temporary folder: a FIFO under the name of an instance marker,
#            a lock file held by another process of this user's, and (run as
#            root) another user's lock file open to all and held;
#   race   - (run as root) in a shared sticky folder (as /tmp) another user
#            tries, again and again while a copy works, to rename the
#            copy's per-user folder or its private folder and put a link to
#            a folder of theirs in its place; with the per-user folder
#            theirs first, the private folder lies in the sticky folder
#            itself.  No rename ever succeeds, nothing reaches their
#            folder, and the copy's temporaries (save, use, file write,
#            preserve) all work.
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
# under its name, so that the program claims a folder of a random name.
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
        echo "skipped: another user's renames need root and the user nobody"
        exit 77
    fi
    sticky=$work/sticky trap_dir=$work/theirs
    mkdir -m 1777 "$sticky"
    mkdir -m 777 "$trap_dir" && chown nobody "$trap_dir"
    $asnobody test -w "$sticky" || { echo "skipped: nobody cannot write to $sticky"; exit 77; }
    cat > "$work/race.do" <<'DO'
set obs 5
generate x = _n
forvalues i = 1/150 {
    tempfile t
    quietly save "`t'"
    quietly use "`t'", clear
    tempname h
    file open `h' using "`t'.txt", write replace
    file write `h' "line" _n
    file close `h'
    preserve
    quietly replace x = 0
    restore
}
assert x == _n
di "ran to the end"
DO
    for round in own squatted; do
        # squatted: the per-user folder is theirs, so the private folder is
        # made in the sticky folder itself under a random name.
        if [ "$round" = squatted ]; then
            rm -rf "$sticky"/zanto-* "$sticky"/ZA_* "$sticky/.aside"
            $asnobody mkdir -m 777 "$sticky/zanto-$(id -u)"
        fi
        rm -f "$trap_dir/count"
        # The other user: every name of the copy's in the sticky folder
        # moved aside and a link to their folder put in its place; the tries
        # and the renames that worked are counted when stopped.
        $asnobody perl -e '
            my ($dir, $theirs, $mine) = @ARGV;
            my ($tries, $moved) = (0, 0);
            $SIG{TERM} = sub {
                open(my $f, ">", "$theirs/count") or die "$!";
                print $f "$tries $moved\n";
                close $f;
                exit 0;
            };
            while (1) {
                opendir(my $d, $dir) or die "$!";
                for my $n (readdir $d) {
                    next unless $n =~ /^ZA_/ || ($n =~ /^zanto-/ && $n ne $mine);
                    $tries++;
                    if (rename("$dir/$n", "$dir/.aside")) {
                        $moved++;
                        symlink($theirs, "$dir/$n");
                    }
                }
                closedir $d;
            }' "$sticky" "$trap_dir" "$([ "$round" = squatted ] && echo "zanto-$(id -u)")" &
        holder=$!
        mkdir "$work/run_$round"
        cp "$work/race.do" "$work/run_$round/race.do"
        (cd "$work/run_$round" && env -u ZANTOTMP TMPDIR="$sticky" ZANTO_CONFIG_DIR="$work/.config" HOME="$work" \
            timeout -k 5 300 "$zanto" -q -b do race.do </dev/null >"$work/out.txt" 2>&1)
        status=$?
        kill -TERM "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; holder=""
        [ "$status" -eq 0 ] || bad "$round: exit status $status: $(cat "$work/out.txt")"
        tr -d '\r' < "$work/run_$round/race.log" | grep -q "^ran to the end$" ||
            bad "$round: the do-file did not run: $(tail -5 "$work/run_$round/race.log")"
        read tries moved < "$trap_dir/count" || bad "$round: the other user's count is missing"
        echo "$round: $tries tries to move the copy's folder"
        [ "${tries:-0}" -gt 0 ] || bad "$round: the other user never saw the copy's folder"
        [ "${moved:-1}" -eq 0 ] || bad "$round: the other user moved the copy's folder $moved times"
        rm -f "$trap_dir/count"
        left=$(ls -A "$trap_dir")
        [ -z "$left" ] || bad "$round: the other user's folder received: $left"
    done
    ;;
*)
    bad "unknown case $case_name"
    ;;
esac
exit $fail
