#!/bin/sh
# Installing a 100-file package from the loopback site server against curl
# fetching the same 100 files (one curl run, one request per file):
#   bench/pkg_install_vs_curl.sh [path/to/zanto]   (default: build/zanto)
# The zanto figure is the whole batch run (start-up included) minus an empty
# batch run; the installation is made afresh into an empty ado folder each time.
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
server_pid=""
bench_workdir '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null'
mkdir site
{
    printf 'v 3\nd big: one hundred files\n'
    i=1
    while [ $i -le 100 ]; do
        printf 'f b%03d.ado\n' $i
        head -c 20000 /dev/urandom | base64 > site/b$(printf %03d $i).ado
        i=$((i + 1))
    done
    printf 'e\n'
} > site/big.pkg
printf 'd bench\np big\n' > site/zanto.toc
/usr/bin/python3 "$here/tests/net/site_server.py" --root site --port-file port --lifetime 600 &
server_pid=$!
while [ ! -s port ]; do sleep 0.1; done
url="http://127.0.0.1:$(cat port)"
printf 'net set ado ado\nnet install big, from(%s)\n' "$url" > install.do
: > empty.do
for run in 1 2 3; do
    rm -rf ado && mkdir ado
    t0=$(now)
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q -b do empty.do >/dev/null
    t1=$(now)
    ZANTO_CONFIG_DIR="$work/cfg" ZANTOTMP="$work" "$zanto" -q -b do install.do >/dev/null
    t2=$(now)
    grep -q "installation complete" install.log || { echo "installation failed"; cat install.log; exit 1; }
    rm -rf curled && mkdir curled
    args=""
    i=1
    while [ $i -le 100 ]; do
        n=$(printf %03d $i)
        args="$args -o curled/b$n.ado $url/b$n.ado"
        i=$((i + 1))
    done
    t3=$(now)
    curl -s $args
    t4=$(now)
    echo "run $run: zanto install $(echo "($t2 - $t1) - ($t1 - $t0)" | bc) s, curl 100 files $(echo "$t4 - $t3" | bc) s"
done
