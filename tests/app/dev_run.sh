#!/bin/sh
# ./dev run hands the program its words as the caller gave them: a do-file
# named with blanks as one word (start-up quotes it), and words beginning
# with "-" as switches (./dev run --web).  With nothing changed since the
# last run it goes straight to the build, without the package check and the
# configure step; the build itself runs every time.  The copy of dev runs
# in a folder of its own, with stand-ins for the package query, cmake and
# the program that record how they were called.
#   dev_run.sh <path of dev>
set -u
dev=$1
work=$(mktemp -d /tmp/zdev.XXXXXXXX)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }

mkdir -p "$work/repo/build" "$work/bin" "$work/caller"
cp "$dev" "$work/repo/dev"
calls="$work/calls"
cat >"$work/bin/dpkg-query" <<EOF
#!/bin/sh
echo "dpkg-query" >>"$calls"
printf 'install ok installed'
EOF
# cmake: a configure (-S ... -B dir) makes dir/build.ninja.
cat >"$work/bin/cmake" <<EOF
#!/bin/sh
echo "cmake \$*" >>"$calls"
while [ \$# -gt 0 ]; do
    [ "\$1" = "-B" ] && mkdir -p "\$2" && : >"\$2/build.ninja"
    shift
done
EOF
# The program: one line per word, then the folder it ran in.
cat >"$work/repo/build/zanto" <<EOF
#!/bin/sh
for w in "\$@"; do printf '[%s]\n' "\$w"; done >"$work/args"
pwd >>"$work/args"
EOF
chmod +x "$work/bin/dpkg-query" "$work/bin/cmake" "$work/repo/build/zanto"
PATH="$work/bin:$PATH"
export PATH

# run_dev <expected lines...> -- <words after ./dev run>
run_dev() {
    expected=""
    while [ "$1" != "--" ]; do
        expected="$expected$1
"
        shift
    done
    shift
    rm -f "$work/args"
    : >"$calls"
    (cd "$work/caller" && sh ../repo/dev run "$@" >"$work/out" 2>&1)
    got=$(cat "$work/args" 2>/dev/null)
    [ "$got
" = "$expected$work/caller
" ] || bad "./dev run $*: the program got
$got
$(cat "$work/out")"
}

run_dev "[-b]" "[do]" "[sp ace/c d.do]" -- "sp ace/c d.do"
grep -q "^cmake .*-B build" "$calls" || bad "the first run did not configure: $(cat "$calls")"
run_dev "[-b]" "[do]" "[a.do]" -- a.do
grep -q "dpkg-query" "$calls" && bad "a run with nothing changed checked the packages"
grep -q "^cmake .*-B build" "$calls" && bad "a run with nothing changed configured again"
grep -q "^cmake --build build" "$calls" || bad "a run with nothing changed did not build: $(cat "$calls")"
run_dev "[--web]" -- --web
run_dev "[-q]" "[-b]" "[do]" "[x y.do]" -- -q -b do "x y.do"
run_dev -- ""
run_dev --

[ "$fail" -eq 0 ] && echo "all passed"
exit $fail
