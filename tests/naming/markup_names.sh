#!/bin/sh
# The markup of this system is qtx: its help and log files are named ".qtx"
# and open with "{qtx}".  No file of the source tree may name another
# markup's extension or header instead.
#   markup_names.sh <source root>
set -eu
root=$1
# The other markup's name, spelled so that this file does not hold it.
other=$(printf '%s%s' sm cl)
hits=$(cd "$root" && grep -rIil --exclude-dir=.git --exclude-dir='build*' --exclude-dir=node_modules \
    -e "$other" . || true)
if [ -n "$hits" ]; then
    echo "files naming another markup:"
    echo "$hits"
    exit 1
fi
exit 0
