#!/bin/sh
# The page's modules (src/webui/assets/*.js) are in the style of prettier and
# pass the linter's rules.
#   check_js.sh <root> <node_modules>
# Checks (never rewrites) the modules with the settings beside this script
# (prettierrc.json, eslint.config.mjs); prints each file out of style or each
# problem found and exits 1.  `./dev format` puts the style right.  Exits 77
# (skipped) when the tools are not installed: ./dev test installs them into
# the build tree.
set -eu
root=$1
modules=$2
here=$(cd "$(dirname "$0")" && pwd)
prettier=$modules/.bin/prettier
eslint=$modules/.bin/eslint
if [ ! -x "$prettier" ] || [ ! -x "$eslint" ]; then
    echo "prettier and eslint are not installed in $modules: ./dev test installs them"
    exit 77
fi
cd "$root"
set -- src/webui/assets/*.js
if [ ! -e "$1" ]; then
    echo "js: no module in src/webui/assets"
    exit 1
fi
rc=0
if ! out=$("$prettier" --config "$here/prettierrc.json" --no-editorconfig --list-different "$@" 2>&1); then
    for f in $out; do
        echo "$f: not in the style of prettier (./dev format puts it right):"
        "$prettier" --config "$here/prettierrc.json" --no-editorconfig "$f" | diff "$f" - | head -n 8 || true
    done
    rc=1
fi
if ! "$eslint" --no-config-lookup --config "$here/eslint.config.mjs" --max-warnings 0 "$@"; then
    echo "js: the linter found problems in the page's modules"
    rc=1
fi
if [ "$rc" -eq 0 ]; then
    echo "js: every module of src/webui/assets in the style of prettier and clean of the linter's rules"
fi
exit "$rc"
