#!/bin/sh
# Standard output takes text in the terminal's encoding, and the console
# reads it in that encoding too: under a UTF-8
# locale a Latin-1 letter (the e acute of "Cramér's V") reaches standard
# output as its two UTF-8 bytes, in batch mode and at the console with
# standard output piped; the log file keeps the program's own byte; under
# the C locale standard output gets that byte as before.
#   encoding.sh <zanto binary>
set -u
zanto=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export ASAN_OPTIONS
root=$(mktemp -d /tmp/zenc.XXXXXXXX)
trap 'rm -rf "$root"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

utf8=$(locale -a 2>/dev/null | grep -i -m1 -E '^c\.utf-?8$')
if [ -z "$utf8" ]; then
    echo "no C.UTF-8 locale on this machine"
    exit 77
fi

# has <file> <printf pattern>: the bytes occur in the file.
has() { printf "$2" >"$root/pattern"; grep -F -q -f "$root/pattern" "$1"; }

cd "$root" || exit 1
printf 'display "Cram" char(233) "r'"'"'s V"\n' >t.do
export ZANTO_CONFIG_DIR="$root" ZANTOTMP="$root"

# Batch mode under UTF-8: UTF-8 on standard output, the byte in the log.
LC_ALL=$utf8 LANG=$utf8 timeout 60 "$zanto" -q -b do t.do >out.txt 2>&1 </dev/null
has out.txt 'Cram\303\251r'"'"'s V' || fail "batch, UTF-8 locale: standard output $(od -c out.txt | head -5)"
has out.txt 'Cram\351r' && fail "batch, UTF-8 locale: the Latin-1 byte reached standard output"
has t.log 'Cram\351r'"'"'s V' || fail "batch: the log file lost its byte $(od -c t.log | head -5)"

# The console with standard output piped, under UTF-8.
printf 'display "Cram" char(233) "r"\nexit, clear\n' |
    LC_ALL=$utf8 LANG=$utf8 timeout 60 "$zanto" -q >console.txt 2>&1
has console.txt 'Cram\303\251r' || fail "console, UTF-8 locale: standard output $(od -c console.txt | head -5)"

# What the console reads comes in the same encoding: under UTF-8 a letter
# reaches the command as its Latin-1 byte (the command log keeps that byte),
# a character Latin-1 lacks as "?", and a byte that is no UTF-8 as it is.
printf 'cmdlog using typed.txt\ndisplay length("\303\251") ("\303\251"==char(233)) length("\342\202\254") length("\351")\ndisplay "<caf\303\251 \342\202\254>"\ncmdlog close\nexit, clear\n' |
    LC_ALL=$utf8 LANG=$utf8 timeout 60 "$zanto" -q >typed.txt.out 2>&1
grep -q -x '1111' typed.txt.out || fail "console input, UTF-8 locale: lengths $(od -c typed.txt.out | head -20)"
printf '<caf\303\251 ?>' >"$root/pattern"
grep -F -x -q -f "$root/pattern" typed.txt.out || fail "console input, UTF-8 locale: display $(od -c typed.txt.out | head -20)"
has typed.txt 'display "<caf\351 ?>"' || fail "console input, UTF-8 locale: command log $(od -c typed.txt | head -5)"

# The C locale: the bytes read are the system's as they are.
printf 'display length("\351") length("\303\251")\nexit, clear\n' |
    LC_ALL=C LANG=C timeout 60 "$zanto" -q >cin.txt 2>&1
grep -q -x '12' cin.txt || fail "console input, C locale: $(od -c cin.txt | head -10)"

# The C locale: standard output keeps the byte.
LC_ALL=C LANG=C timeout 60 "$zanto" -q -b do t.do >c.txt 2>&1 </dev/null
has c.txt 'Cram\351r'"'"'s V' || fail "batch, C locale: standard output $(od -c c.txt | head -5)"

[ "$failures" -eq 0 ] || exit 1
echo "all passed"
