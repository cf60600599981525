#!/bin/sh
# The compiler launcher of the checks without the precompiled header
# (zanto_nopch_twin in Zanto.cmake): runs the compile as CMake wrote it with
# -fsyntax-only added (the dependency file is still written, so a file is
# checked again only when it or a header it includes changed), then leaves
# an empty file where the object would have been.
#   syntax_only.sh <compiler> <arguments>...
out=""
prev=""
for a in "$@"; do
    [ "$prev" = "-o" ] && out=$a
    prev=$a
done
"$@" -fsyntax-only || exit $?
if [ -n "$out" ]; then
    : >"$out"
fi
