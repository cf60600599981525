#!/bin/sh
# ./dev run hands the program its words as the caller gave them: a do-file
# named with blanks as one word (start-up quotes it), and words beginning
# with "-" as switches (./dev run --web).  With nothing changed since the
# last run it goes straight to the build, without the package check and the
# configure step; the build itself runs every time, its progress on
# standard error, and with nothing to compile nothing at all is printed
# before the program's own lines (nor after them).  The copy of dev runs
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
# cmake: a configure (-S ... -B dir) makes dir/build.ninja; a build prints
# what the build tool prints with nothing to compile, or (when the file
# "compiles" exists) the progress of a compile, or (when "fails" exists) an
# error and a failure.
cat >"$work/bin/cmake" <<EOF
#!/bin/sh
echo "cmake \$*" >>"$calls"
if [ "\$1" = "--build" ]; then
    echo "[0/2] Re-checking globbed directories..."
    if [ -f "$work/fails" ]; then
        echo "[1/2] Building CXX object src/a.cpp.o"
        echo "a.cpp:1: error: expected ';'" >&2
        exit 1
    elif [ -f "$work/compiles" ]; then
        echo "[1/2] Building CXX object src/a.cpp.o"
        echo "[2/2] Linking CXX executable zanto"
    else
        echo "ninja: no work to do."
    fi
    exit 0
fi
while [ \$# -gt 0 ]; do
    [ "\$1" = "-B" ] && mkdir -p "\$2" && : >"\$2/build.ninja"
    shift
done
EOF
# The program: one line per word, then the folder it ran in; it says
# hello on its standard output.
cat >"$work/repo/build/zanto" <<EOF
#!/bin/sh
for w in "\$@"; do printf '[%s]\n' "\$w"; done >"$work/args"
pwd >>"$work/args"
echo "zanto here"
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
    (cd "$work/caller" && sh ../repo/dev run "$@" >"$work/out" 2>"$work/err")
    got=$(cat "$work/args" 2>/dev/null)
    [ "$got
" = "$expected$work/caller
" ] || bad "./dev run $*: the program got
$got
$(cat "$work/out" "$work/err")"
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

# With nothing to compile, ./dev run prints nothing of its own: the
# program's lines are all there is.
run_dev "[-b]" "[do]" "[a.do]" -- a.do
[ "$(cat "$work/out")" = "zanto here" ] || bad "nothing to compile: standard output holds
$(cat "$work/out")"
[ -s "$work/err" ] && bad "nothing to compile: standard error holds
$(cat "$work/err")"
# A compile's progress goes to standard error.
: >"$work/compiles"
run_dev -- ""
[ "$(cat "$work/out")" = "zanto here" ] || bad "a compile: standard output holds
$(cat "$work/out")"
grep -q "Building CXX object" "$work/err" || bad "a compile: its progress is not on standard error"
grep -q "Re-checking" "$work/err" && bad "a compile: the re-check's line is printed"
# A failed build: its error on standard error, the program not started, a
# failure status.
: >"$work/fails"
rm -f "$work/args"
(cd "$work/caller" && sh ../repo/dev run >"$work/out" 2>"$work/err") && bad "a failed build: ./dev run succeeded"
[ -e "$work/args" ] && bad "a failed build: the program was started"
[ -s "$work/out" ] && bad "a failed build: standard output holds
$(cat "$work/out")"
grep -q "error: expected" "$work/err" || bad "a failed build: its error is not on standard error"
rm -f "$work/fails" "$work/compiles"

[ "$fail" -eq 0 ] && echo "all passed"
exit $fail
