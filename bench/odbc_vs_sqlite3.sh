#!/bin/sh
# Times `odbc load` of a 1-million-row SQLite table through the SQLite ODBC
# driver against the sqlite3 program's own CSV export of the same table.
#   bench/odbc_vs_sqlite3.sh [path/to/zanto]   (default: build/zanto)
# Needs unixodbc, libsqliteodbc and sqlite3 (in ./dev's PKGS).
set -eu
. "$(dirname "$0")/lib.sh"
zanto=${1:-$here/build/zanto}
bench_workdir
N=1000000

driver=$(dpkg -L libsqliteodbc | grep '/libsqlite3odbc\.so$' | head -1)
printf '[SQLite3]\nDriver=%s\n' "$driver" > odbcinst.ini
printf '[benchdsn]\nDriver=SQLite3\nDatabase=%s/big.db\n' "$work" > odbc.ini
export ODBCSYSINI="$work" ODBCINI="$work/odbc.ini"
sqlite3 big.db "CREATE TABLE big (id INTEGER, x REAL, y REAL, s VARCHAR(10));
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $N)
INSERT INTO big SELECT i, i / 7.0, random() / 1e15, printf('s%d', i % 1000) FROM n;"

cat > load.do <<DO
set memory 200m
set rmsg on
odbc load, table(big) dsn(benchdsn)
DO
ZANTO_CONFIG_DIR="$work/cfg" "$zanto" -q -b do load.do >/dev/null
echo "zanto odbc load:"
awk '/^\. odbc load/ {want=1; next} want && /t=/ {print "  " $0; want=0}' load.log

start=$(date +%s%N)
sqlite3 -csv big.db "SELECT * FROM big" > out.csv
end=$(date +%s%N)
echo "sqlite3 -csv export: $(( (end - start) / 1000000 )) ms"
