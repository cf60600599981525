#!/bin/sh
# The HTTP client against curl on the loopback site server:
#   1. a 100 MB fetch (`file open ... using <URL>` downloads it whole) against
#      `curl -o` of the same URL; the zanto figure is its rmsg line;
#   2. a 10-second stall of the server under `set timeout2 30`: the CPU time
#      the waiting zanto process used (user + system), which should be tiny.
#   bench/http_fetch_vs_curl.sh [path/to/zanto]   (default: build/zanto)
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
server_pid=""
bench_workdir '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null'
mkdir site
head -c 100000000 /dev/urandom > site/big.bin
echo '{"paths": {"/stall.bin": {"stall": 10, "body": "late"}}}' > site.json
/usr/bin/python3 "$here/tests/net/site_server.py" --root site --config site.json --port-file port --lifetime 600 &
server_pid=$!
while [ ! -s port ]; do sleep 0.1; done
url="http://127.0.0.1:$(cat port)"

cat > fetch.do <<DO
set rmsg on
file open fh using $url/big.bin, read binary
file close fh
DO
for run in 1 2 3; do
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q -b do fetch.do >/dev/null
    printf 'zanto run %s: ' "$run"
    tr -d '\r' < fetch.log | grep -A1 'file open fh' | grep 't=' || true
    start=$(date +%s.%N)
    curl -s -o curl.bin "$url/big.bin"
    end=$(date +%s.%N)
    echo "curl  run $run: $(echo "$end - $start" | bc) s"
done

cat > stall.do <<DO
set timeout2 30
capture file open fh using $url/stall.bin, read binary
DO
/usr/bin/time -f "stall of 10 s: %e s wall, %U s user, %S s system" \
    env ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q -b do stall.do >/dev/null
