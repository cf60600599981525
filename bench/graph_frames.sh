#!/bin/sh
# The Graph window's frames on the page against the PNG exporter, in one run
# (see bench/graph_frames.py): an 800 x 600 graph redrawn in a loop while
# the page counts its frames, then the same picture exported to /dev/shm in
# a loop.  Target: the page keeps up with 10 frames a second.
#   bench/graph_frames.sh [path/to/zanto] [graphs] [exports]   (default: build/zanto 2000 200)
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
pid=
bench_workdir '[ -n "$pid" ] && kill "$pid" 2>/dev/null'
mkdir cfg
ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q --web --port 0 --url-file "$work/url" \
    >"$work/web.out" 2>&1 &
pid=$!
python3 "$here/bench/graph_frames.py" "$work/url" "$work" "${2:-2000}" "${3:-200}"
wait "$pid" || true
pid=
