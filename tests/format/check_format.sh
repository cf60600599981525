#!/bin/sh
# The C++ sources are in the style of .clang-format.
#   check_format.sh <root> [clang-format]
# Checks (never rewrites) every .cpp and .h file under <root>'s src/, tests/
# and bench/, the files `./dev format` formats; prints each file that is not
# in style with the first lines that differ and exits 1.  `./dev format`
# puts them right.
set -eu
root=$1
fmt=${2:-clang-format}
cd "$root"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# One formatter per batch of files; a file out of style gives a warning line
# "<file>:<line>:<col>: error: code should be clang-formatted".
find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 2>/dev/null |
    xargs -0 -r -n 64 -P 2 "$fmt" --style=file --dry-run -Werror >"$out" 2>&1 || true
files=$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' "$out" | LC_ALL=C sort -u)
if [ -z "$files" ]; then
    if grep -q . "$out"; then
        cat "$out"  # the formatter itself failed (a missing .clang-format, say)
        exit 1
    fi
    echo "format: every file of src/, tests/ and bench/ in the style of .clang-format"
    exit 0
fi
n=0
for f in $files; do
    echo "$f: not in the style of .clang-format (./dev format puts it right):"
    "$fmt" --style=file "$f" | diff "$f" - | head -n 8 || true
    n=$((n + 1))
done
echo "$n files not in the style of .clang-format"
exit 1
