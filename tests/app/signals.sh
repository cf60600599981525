#!/bin/sh
# The process can always be stopped, and a stopped process loses nothing:
#   - Break (SIGINT) ends long output, an open of a FIFO with no writer, a
#     read of a FIFO that stays empty (whatever reads it), a loop over an
#     endless stream, and `save` and `use` of a large dataset, r(1), and the
#     do-file with it (a save's target whole or not written at all);
#   - terminate and hang-up (SIGTERM, SIGHUP) end the process within a second,
#     also inside `nobreak` and `capture`, after the exit steps: the temporary
#     files (the preserve snapshot, the instance marker) are gone and the
#     log holds what was printed;
#   - a save killed with SIGKILL leaves a temporary file beside its target
#     that the next save to that folder removes, and the next start removes
#     what the killed process left in the temporary folder.
#   signals.sh <zanto binary>
set -u
zanto=$1
# Under the sanitizers a leak report at exit would change the exit status
# the terminate cases check.
ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export ASAN_OPTIONS
root=$(mktemp -d /tmp/zsig.XXXXXXXX)
# The scratch folder goes at the end, whatever the outcome; a background run
# of this script still going (a case cut short) is stopped first.
trap 'for j in $(jobs -p); do kill -9 "$j" 2>/dev/null; done; rm -rf "$root"' EXIT
trap 'exit 1' INT TERM HUP
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run <name> <do-file text>: starts zanto in batch mode on a new do-file in
# its own folder; leaves the process id in $pid and the folder in $dir.
run() {
    dir=$root/$1
    mkdir -p "$dir/.tmp"
    printf '%s\n' "$2" > "$dir/$1.do"
    (cd "$dir" && ulimit -f 262144 && ZANTO_CONFIG_DIR="$dir/.config" ZANTOTMP="$dir/.tmp" HOME="$dir" \
        exec "$zanto" -q -b do "$1.do" </dev/null >"$dir/stdout.txt" 2>"$dir/stderr.txt") &
    pid=$!
}

# wait_text <file> <text>: waits for text to appear in file, up to two
# minutes (a loaded machine starts slowly); leaves in $started the tenths of
# a second it waited.
wait_text() {
    started=0
    while [ $started -lt 1200 ]; do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.1; started=$((started + 1))
    done
    return 1
}

# limit <tenths of a second>: the time given to a process to react to a
# signal, in $limit, following the machine: at least the time given, and
# twenty times what the process took to start and reach its first line
# (measured by the last wait_text), so that a loaded machine waits longer.
limit() {
    limit=$((started * 20))
    [ "$limit" -ge "$1" ] || limit=$1
}

# ends_within <tenths of a second>: waits for $pid; false when it is still
# running after that long (it is then killed).
ends_within() {
    i=0
    while [ $i -lt "$1" ]; do
        kill -0 "$pid" 2>/dev/null || { wait "$pid"; status=$?; return 0; }
        sleep 0.1; i=$((i + 1))
    done
    kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    return 1
}

# A Break in the middle of a run: the command ends with r(1) and the batch
# job with it.  <name> <do-file text> <text printed when the command runs>
break_case() {
    run "$1" "$2"
    if ! wait_text "$dir/$1.log" "$3"; then fail "$1: did not start"; kill -9 "$pid"; return; fi
    limit 30
    sleep 0.5
    kill -INT "$pid"
    ends_within $limit || { fail "$1: still running $limit tenths of a second after the Break"; return; }
    grep -q "^r(1);" "$dir/$1.log" || fail "$1: no r(1) in the log"
}

# Long output.
break_case long_output 'di "start"
di _dup(400) _dup(400) _dup(400) "x"' "start"

# An open of a FIFO that no one writes to waits until Break.
mkdir -p "$root/fifo_open" && mkfifo "$root/fifo_open/empty.fifo"
break_case fifo_open 'di "start"
file open fh using empty.fifo, read' "start"

# A read of a FIFO whose writer never writes.
mkdir -p "$root/fifo_read" && mkfifo "$root/fifo_read/quiet.fifo"
sleep 30 > "$root/fifo_read/quiet.fifo" &
writer=$!
break_case fifo_read 'file open fh using quiet.fifo, read
di "start"
file read fh line' "start"
kill "$writer" 2>/dev/null

# A loop over an endless stream.
mkdir -p "$root/endless" && mkfifo "$root/endless/stream.fifo"
yes "endless" > "$root/endless/stream.fifo" &
writer=$!
break_case endless 'file open fh using stream.fifo, read
di "start"
while 1 {
    file read fh line
}' "start"
kill "$writer" 2>/dev/null

# read_break_case <name> <command> <log line wanted>: with a writer already
# started in $writer, runs the command on the data of two observations,
# sends a Break once it runs and looks for the line (return code and
# observations) in the log; the writer is stopped at the end.
read_break_case() {
    run "$1" "set obs 2
gen kept = _n
di \"start\"
capture noisily $2
di \"code \" _rc \" obs \" _N"
    if wait_text "$dir/$1.log" "start"; then
        limit 30
        sleep 0.5
        kill -INT "$pid" 2>/dev/null
        if ends_within $limit; then
            # (the log's lines end in a carriage return and a line feed)
            tr -d '\r' < "$dir/$1.log" | grep -q "$3" || fail "$1: not r(1) with the data kept"
        else
            fail "$1: still running $limit tenths of a second after the Break"
        fi
    else
        fail "$1: did not start"; kill -9 "$pid"
    fi
    kill "$writer" 2>/dev/null; wait "$writer" 2>/dev/null
}

# Reads of an endless stream end at a Break, whatever reads them: checksum
# and do of a FIFO that a writer keeps feeding with NUL bytes, insheet of a
# device that never ends (insheet reads its file more than once, which a
# FIFO refuses).  The dataset in memory stays as it was.
for reader in checksum insheet do; do
    name=feed_$reader
    mkdir -p "$root/$name" && mkfifo "$root/$name/stream.fifo"
    want="^code 1 obs 2$"
    case $reader in
    checksum) cmd='checksum stream.fifo' ;;
    insheet)  cmd='insheet using zero.raw, clear'
              ln -s /dev/zero "$root/$name/zero.raw"
              # insheet, clear gives up the data in memory when it starts.
              want="^code 1 obs [02]$" ;;
    do)       cmd='do stream.fifo' ;;
    esac
    cat /dev/zero > "$root/$name/stream.fifo" 2>/dev/null &
    writer=$!
    read_break_case "$name" "$cmd" "$want"
done

# The same readers, and `use` and `infix`, waiting in a read of a FIFO whose
# writer never writes: the Break interrupts the waiting read itself, which
# is a Break (r(1)), not a read error and not the end of the file.  (insheet
# refuses a FIFO before it reads, as it reads its file more than once.)
for reader in checksum do infix use; do
    name=quiet_$reader
    mkdir -p "$root/$name" && mkfifo "$root/$name/quiet.fifo"
    want="^code 1 obs 2$"
    case $reader in
    checksum) cmd='checksum quiet.fifo' ;;
    do)       cmd='do quiet.fifo' ;;
    # A reader with `clear` may give up the data in memory when it starts.
    infix)    cmd='infix x 1-3 using quiet.fifo, clear'; want="^code 1 obs [02]$" ;;
    use)      cmd='use quiet.fifo, clear'; want="^code 1 obs [02]$" ;;
    esac
    sleep 30 > "$root/$name/quiet.fifo" &
    writer=$!
    read_break_case "$name" "$cmd" "$want"
done

# A Break while `save` writes or `use` reads a large dataset, at the level
# of a do-file (one.do, run again and again from a loop): the command ends
# with r(1), or the do-file ends with it when the command was done, and so
# does the batch job (the loop and the lines after it never run on, the
# exit status is not 0); the target of the save is the whole file of the
# save before, with no temporary beside it.
for cmd in save use; do
    name=long_$cmd
    run "$name" "set memory 200m
set obs 2000000
gen double x = _n
save big
di \"running\"
while 1 {
    do one
}
di \"after the loop\""
    case $cmd in
    save) echo "save big, replace" > "$dir/one.do" ;;
    use)  echo "use big, clear" > "$dir/one.do" ;;
    esac
    if ! wait_text "$dir/$name.log" "running"; then fail "$name: did not start"; kill -9 "$pid"; continue; fi
    size=$(wc -c < "$dir/big.dta")
    limit 30
    sleep 0.5
    kill -INT "$pid"
    if ! ends_within $limit; then fail "$name: still running $limit tenths of a second after the Break"; continue; fi
    tr -d '\r' < "$dir/$name.log" | grep -q "^r(1);" || fail "$name: no r(1) in the log"
    ! grep -q "^after the loop" "$dir/$name.log" || fail "$name: the do-file went on after the Break"
    [ "$status" -ne 0 ] || fail "$name: exit status 0 after the Break"
    [ "$(wc -c < "$dir/big.dta")" = "$size" ] || fail "$name: the saved file is not whole"
    left=$(ls -A "$dir" | grep '^\.ZAs')
    [ -z "$left" ] || fail "$name: temporary file left beside the target: $left"
done

# A terminate signal during such a read ends the process within a second.
name=feed_term
mkdir -p "$root/$name" && mkfifo "$root/$name/stream.fifo"
yes "1,2,3" > "$root/$name/stream.fifo" 2>/dev/null &
writer=$!
run "$name" 'di "start"
checksum stream.fifo'
if wait_text "$dir/$name.log" "start"; then
    limit 10
    sleep 0.5
    kill -TERM "$pid"
    ends_within $limit || fail "$name: still running $limit tenths of a second after SIGTERM"
else
    fail "$name: did not start"; kill -9 "$pid"
fi
kill "$writer" 2>/dev/null; wait "$writer" 2>/dev/null

# Terminate and hang-up: the process ends within a second, after its exit
# steps, even where Break is held off and captured.
for sig in TERM HUP; do
    name=end_$sig
    run "$name" 'set obs 3
gen x = _n
preserve
tempfile t
save `t'"'"'
di "looping"
while 1 {
    capture nobreak sleep 100
}'
    if ! wait_text "$dir/$name.log" "looping"; then fail "$name: did not start"; kill -9 "$pid"; continue; fi
    [ -n "$(ls "$dir/.tmp" | grep '^ZA_')" ] || fail "$name: no temporary files while running"
    limit 10
    sleep 0.3
    kill -"$sig" "$pid"
    if ! ends_within $limit; then fail "$name: still running $limit tenths of a second after SIG$sig"; continue; fi
    [ "$status" -eq 143 ] || fail "$name: exit status $status, expected 143"
    left=$(ls "$dir/.tmp" | grep '^ZA_')
    [ -z "$left" ] || fail "$name: temporary files left: $left"
    grep -q "looping" "$dir/$name.log" || fail "$name: the log lost what was printed"
done

# kill -9 in the middle of a save leaves a temporary file beside the target
# (and the killed process's files in the temporary folder); the next save
# to that folder, and the next start, remove them.
name=killed
saving='set memory 200m
set obs 1000000
gen double x1 = _n
gen double x2 = _n
gen double x3 = _n
gen double x4 = _n
gen double x5 = _n
preserve
di "saving"
forvalues i = 1/500 {
    save big, replace
}'
attempt=0
leftover=""
while [ $attempt -lt 10 ] && [ -z "$leftover" ]; do
    attempt=$((attempt + 1))
    rm -rf "$root/$name"
    run "$name" "$saving"
    if ! wait_text "$dir/$name.log" "saving"; then fail "$name: did not start"; kill -9 "$pid"; break; fi
    sleep 1
    kill -9 "$pid"; wait "$pid" 2>/dev/null
    leftover=$(ls -A "$dir" | grep '^\.ZAs[0-9]*_[0-9A-Za-z]*\.tmp$')
done
if [ -z "$leftover" ]; then
    fail "$name: no save was caught half way in $attempt attempts"
else
    deadtmp=$(ls "$dir/.tmp" | grep '^ZA_')
    [ -n "$deadtmp" ] || fail "$name: the killed process left nothing in its temporary folder"
    # The next start (same temporary folder) and its save to the same folder.
    mv "$dir/$name.log" "$dir/first.log"
    printf 'set obs 1\ngen x = 1\nsave other\n' > "$dir/$name.do"
    (cd "$dir" && ZANTO_CONFIG_DIR="$dir/.config" ZANTOTMP="$dir/.tmp" HOME="$dir" \
        "$zanto" -q -b do "$name.do" </dev/null >/dev/null 2>&1)
    [ -f "$dir/other.dta" ] || fail "$name: the next save did not happen"
    left=$(ls -A "$dir" | grep '^\.ZAs')
    [ -z "$left" ] || fail "$name: the next save left $left"
    left=$(ls "$dir/.tmp" | grep '^ZA_')
    [ -z "$left" ] || fail "$name: the next start left the killed process's files: $left"
fi

if [ "$failures" -eq 0 ]; then
    echo "all signal cases passed"
    exit 0
fi
exit 1
