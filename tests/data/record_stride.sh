#!/bin/sh
# Records lie `stride` bytes apart in the data area, not `lrecl` (the width
# the partition is made for, which may be far wider): every address of a
# record or a cell is reckoned with the stride.  Only the partition itself,
# the check of a file's record width against it and the commands that
# report it read the data area's lrecl; a file elsewhere that does fails
# here, so that a new loop over the records cannot take the wrong width.
# (The text dictionaries and the sersets have record lengths of their own.)
#   record_stride.sh <source root>
set -eu
root=$1
allowed='^src/(data/(data_area|dataset_memory|variables)\.cpp|data/cmd/cmd_(memory|describe)\.cpp|interp/cmd_debug\.cpp|datafiles/dta_read\.cpp|include/zanto/data/dataset\.h|datafiles/dct_[a-z_]+\.(cpp|h)|graph/(serset_[a-z_]+\.cpp|cmd/cmd_serset\.cpp)|include/zanto/graph/serset\.h):'
hits=$(cd "$root" && grep -rnE --include='*.cpp' --include='*.h' '\.lrecl\b' src | grep -vE "$allowed" || true)
if [ -n "$hits" ]; then
    echo "the data area's lrecl read where records are addressed (use ds_obsarea.stride):"
    echo "$hits"
    exit 1
fi
exit 0
