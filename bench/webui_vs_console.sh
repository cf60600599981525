#!/bin/sh
# The web view's output path, in one run:
#  1. 100,000 `display` lines from one do-file until the page shows the last
#     one (bench/webui_page.py stands in for the browser page: the same
#     WebSocket and the same row messages), against the same do-file in the
#     console under tmux until the terminal shows its last line;
#  2. the program's CPU time over 10 s with the page open and idle (should
#     be near zero: the pump sleeps in poll()).
#   bench/webui_vs_console.sh [path/to/zanto]   (default: build/zanto)
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
session="zbench$$"
bench_workdir 'tmux kill-session -t "$session" 2>/dev/null || true'
mkdir cfg

cat > lines.do <<'DO'
set more off
forvalues i = 1/100000 {
    display "line `i' of the output"
}
display "end of the output"
DO

# ---- The console under tmux --------------------------------------------------------
tmux new-session -d -s "$session" -x 120 -y 40 \
    "cd '$work' && ZANTO_CONFIG_DIR='$work/cfg' ZANTOTMP='$work' '$zanto' -q; sleep 30"
# Wait for the prompt.
i=0
until tmux capture-pane -p -t "$session" | grep -q '^\. *$'; do
    i=$((i + 1)); [ $i -gt 400 ] && { echo "console: no prompt" >&2; exit 1; }
    sleep 0.025
done
start=$(now)
tmux send-keys -t "$session" "do lines.do" Enter
until tmux capture-pane -p -t "$session" | grep -qx 'end of the output'; do sleep 0.01; done
stop=$(now)
console=$(echo "$stop - $start" | bc -l)
printf 'console (tmux): last line shown after %.3f s\n' "$console"
tmux send-keys -t "$session" "exit, clear" Enter
sleep 0.5
tmux kill-session -t "$session" 2>/dev/null || true

# ---- The web view --------------------------------------------------------------------
ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q --web --port 0 --url-file "$work/url" \
    >"$work/web.out" 2>&1 &
pid=$!
python3 "$here/bench/webui_page.py" "$work/url" "$pid" "do lines.do" "end of the output" 10 | tee "$work/page.txt"
wait "$pid" || true
web=$(sed -n 's/^page: last row shown after \([0-9.]*\) s.*/\1/p' "$work/page.txt")
printf 'web / console: %.2f\n' "$(echo "$web / $console" | bc -l)"
