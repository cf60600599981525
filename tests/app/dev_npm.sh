#!/bin/sh
# ./dev test's npm step (the browser tests' packages) against registries on
# this machine's loopback address, with the real npm and an empty npm cache
# of its own:
#   silent   a registry that takes every request and never answers: ./dev
#            stops within two minutes (a minute when the machine is idle;
#            npm ci alone waited four) with one line that names npm's code
#            whole (FETCH_ERROR), and never builds;
#   leftover the folders an interrupted install left (the lock file copied,
#            package folders made and empty) are not trusted: npm runs again
#            (and here fails on a refused registry) instead of the build;
#   ctrlc    Ctrl-C (the interrupt signal to ./dev's process group) while
#            npm waits on the registry stops ./dev and npm, leaving no
#            package folder behind.
# The copy of dev runs in a folder with blanks in its name, with stand-ins
# for the package query, cmake and ctest that record how they were called.
# Skipped (77) where npm or python3 is missing.
#   dev_npm.sh <source root>
set -u
src=$1
command -v npm >/dev/null 2>&1 || { echo "npm is missing: skipped"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "python3 is missing: skipped"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/zdev npm.XXXXXXXX")
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

repo="$work/re po"
mkdir -p "$repo/tests/webui" "$work/bin"
cp "$src/dev" "$repo/dev"
cp "$src/tests/webui/package.json" "$src/tests/webui/package-lock.json" "$repo/tests/webui/"
calls=$work/calls
: >"$calls"
cat >"$work/bin/dpkg-query" <<EOF
#!/bin/sh
printf 'install ok installed'
EOF
for tool in cmake ctest; do
    cat >"$work/bin/$tool" <<EOF
#!/bin/sh
echo "$tool \$*" >>"$calls"
EOF
done
chmod +x "$work/bin/dpkg-query" "$work/bin/cmake" "$work/bin/ctest"
PATH="$work/bin:$PATH"
# npm reads nothing of the machine's own settings and cache.
npm_config_userconfig=$work/npmrc
npm_config_cache=$work/npm-cache
export PATH npm_config_userconfig npm_config_cache
: >"$npm_config_userconfig"

# The silent registry: takes every connection, reads nothing, answers
# nothing; it notes each connection in $work/accepted.
cat >"$work/silent.py" <<'EOF'
import os, socket, sys
s = socket.socket()
s.bind(('127.0.0.1', 0))
s.listen(128)
with open(sys.argv[1] + '.tmp', 'w') as f:
    f.write(str(s.getsockname()[1]))
os.rename(sys.argv[1] + '.tmp', sys.argv[1])
held = []
while True:
    c, _ = s.accept()
    held.append(c)
    with open(sys.argv[2], 'a') as f:
        f.write('accepted\n')
EOF
python3 "$work/silent.py" "$work/port" "$work/accepted" &
server=$!
# wait_for <seconds> <test words...>: until the test holds, at most that long.
wait_for() {
    limit=$1; shift
    t=0
    while ! "$@"; do
        [ "$t" -ge $((limit * 5)) ] && return 1
        sleep 0.2
        t=$((t + 1))
    done
}
wait_for 60 test -s "$work/port" || { echo "FAIL: the silent registry did not start"; exit 1; }
silent=http://127.0.0.1:$(cat "$work/port")/
# A refused registry: a port taken and given back, where nothing listens.
refused=http://127.0.0.1:$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')/

# running <group>: whether a process of the group still runs (one that
# ended and is not yet waited for does not).
running() {
    ps -e -o pgid=,stat= | awk -v g="$1" '$1 == g && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}
stopped() { ! running "$1"; }

dest=$repo/build-test/webui-node
built() { grep -q "^cmake --build" "$calls"; }

# run_test <registry>: ./dev test with that registry; its status, its
# standard error in $work/err and its length in seconds in $took.
run_test() {
    : >"$calls"
    start=$(date +%s)
    (cd "$repo" && npm_config_registry=$1 sh ./dev test >"$work/out" 2>"$work/err")
    status=$?
    took=$(($(date +%s) - start))
    return $status
}

# ---- silent ----
if run_test "$silent"; then bad "silent: ./dev test succeeded"; fi
[ "$took" -lt 120 ] || bad "silent: ./dev test took $took s"
built && bad "silent: ./dev test built without the packages"
[ "$(grep -c "could not be installed" "$work/err")" = 1 ] || bad "silent: no one-line message:
$(cat "$work/err")"
grep -q "could not be installed.*(FETCH_ERROR)" "$work/err" || bad "silent: the message does not name the code whole:
$(cat "$work/err")"
[ -e "$dest/installed-lock.json" ] && bad "silent: a failed install is marked installed"
echo "silent: ./dev test stopped after $took s"

# ---- leftover ----
# What an install stopped half way leaves: the lock file copied and the
# package folders made, empty.
rm -rf "$dest"
mkdir -p "$dest/node_modules/playwright-core" "$dest/node_modules/prettier" "$dest/node_modules/eslint"
cp "$repo/tests/webui/package.json" "$repo/tests/webui/package-lock.json" "$dest/"
if run_test "$refused"; then bad "leftover: ./dev test succeeded"; fi
built && bad "leftover: ./dev test trusted the folders of an unfinished install and built"
grep -q "could not be installed.*(ECONNREFUSED)" "$work/err" || bad "leftover: npm did not run again:
$(cat "$work/err")"
[ -d "$dest/node_modules/playwright-core" ] && bad "leftover: the empty package folders are still there"

# ---- ctrlc ----
rm -rf "$dest"
: >"$work/accepted"
(
    cd "$repo" || exit 1
    npm_config_registry=$silent exec setsid sh -c 'echo $$ >"$1/pgid"; exec sh ./dev test >"$1/out" 2>"$1/err"' sh "$work"
) &
runner=$!
wait_for 60 test -s "$work/pgid" || bad "ctrlc: ./dev did not start"
group=$(cat "$work/pgid")
if wait_for 120 test -s "$work/accepted"; then
    sleep 1
    kill -INT "-$group"
    # Stopped within a minute (npm's own wait on the registry is longer).
    wait_for 60 stopped "$group" ||
        bad "ctrlc: ./dev or npm still runs a minute after Ctrl-C: $(ps -e -o pgid=,pid=,args= | awk -v g="$group" '$1 == g')"
    wait "$runner"
    built && bad "ctrlc: ./dev test built after Ctrl-C"
    [ -e "$dest/node_modules" ] && bad "ctrlc: the package folder is left behind"
    [ -e "$dest/installed-lock.json" ] && bad "ctrlc: the install is marked installed"
else
    bad "ctrlc: npm never asked the registry: $(cat "$work/err")"
fi
[ -n "${group:-}" ] && kill -KILL "-$group" 2>/dev/null

[ "$fail" -eq 0 ] && echo "all passed"
exit $fail
