#!/bin/sh
# The shell escape at the console (standard input piped, not batch mode):
# the command line reaches /bin/sh as one argument and runs; a shell named
# by S_SHELL that does not exist is "not found".
#   shell_console.sh <zanto binary>
set -eu
zanto=$1
work=$(mktemp -d /tmp/zsh.XXXXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir .tmp   # the program's temporary files stay in the scratch folder
printf '%s\n' '!echo hi > f.txt' \
    'shell echo "two  blanks" > g.txt' \
    'xshell echo x; echo y > h.txt' \
    'global S_SHELL /nonexistent/shell' \
    'capture !echo z > i.txt' \
    'di "rc=" _rc' \
    | ZANTO_CONFIG_DIR="$work/.config" ZANTOTMP="$work/.tmp" HOME="$work" timeout 60 "$zanto" -q >out.txt 2>&1
fail=0
[ "$(cat f.txt)" = "hi" ] || { echo "f.txt: $(cat f.txt 2>&1)"; fail=1; }
[ "$(cat g.txt)" = "two  blanks" ] || { echo "g.txt: $(cat g.txt 2>&1)"; fail=1; }
[ "$(cat h.txt)" = "y" ] || { echo "h.txt: $(cat h.txt 2>&1)"; fail=1; }
[ ! -e i.txt ] || { echo "i.txt written"; fail=1; }
grep -q "rc=601" out.txt || { echo "no rc=601"; fail=1; }
[ "$fail" -eq 0 ] || cat out.txt
exit $fail
