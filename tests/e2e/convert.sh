#!/bin/sh
# Converts an old database into a fresh stand-in target with duvodu.
#
#   tests/e2e/convert.sh [--oracle] [--keep] OLD_DB_PATH WORKDIR [duvodu options...]
#
# OLD_DB_PATH is the schema path as duvodu takes it (the folder and the
# schema name, without ".dbd"). WORKDIR receives everything the run writes:
# the target (target.db, a link to the stand-in's main file target.sqlite,
# and its sequence file beside it), the data-source files and the login of
# the stand-in, the configuration (XDG folders) with the log directory logs/
# (resume files, TNERROR.LOG, ERROR), the import files, the old engine's
# activity file, run.log and stdout.txt. The old database's folder is only
# read. --oracle uses the Oracle stand-in, --keep reuses the target and the
# configuration already in WORKDIR (to resume a killed run with /RESUME).
# The target is a copy of the build's empty target (empty-targets/, made
# with create-target-db once per build) where the build has one.
# KV_RUN_LOG names another log file than WORKDIR/run.log. KV_STANDIN_DSN_KEYS,
# when set, adds its lines to the SQL Server data source (RealServer=Yes plays
# the server and its Linux driver as they are). The exit code is duvodu's.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${KV_BUILD_DIR:-$root/build/default}

dbms=sqlserver
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --oracle) dbms=oracle; shift ;;
    --keep) keep=1; shift ;;
    *) break ;;
  esac
done
if [ $# -lt 2 ]; then
  echo "usage: $0 [--oracle] [--keep] OLD_DB_PATH WORKDIR [duvodu options...]" >&2
  exit 2
fi
old=$1
work=$2
shift 2

duvodu=${KV_DUVODU:-$build/bin/duvodu}
for f in "$duvodu" "$build/create-target-db" "$build/bin/kvstandin-admin" "$build/lib/libkvsqlserverstandin.so" "$build/lib/libkvoci7standin.so"; do
  [ -e "$f" ] || { echo "convert.sh: $f is missing: build duvodu first" >&2; exit 2; }
done

mkdir -p "$work"
work=$(cd "$work" && pwd)
case "$old" in /*) ;; *) old=$(pwd)/$old ;; esac

user=converter
password=Conv3rt-$$

if [ "$keep" -eq 0 ]; then
  rm -rf "$work/data" "$work/config" "$work/logs" "$work/target.db" "$work/login"
  mkdir -p "$work/data" "$work/config/Quillon/Vudurorir" "$work/config-common" "$work/logs"
  # The build's empty target of the stand-in: a copy of its two files costs a
  # fraction of loading the schema again.
  empty=$build/empty-targets/$dbms
  if [ -f "$empty/template.sqlite" ] && [ -f "$empty/template.sequence.sqlite" ]; then
    cp "$empty/template.sqlite" "$work/data/target.sqlite"
    cp "$empty/template.sequence.sqlite" "$work/data/target.sequence.sqlite"
  else
    "$build/create-target-db" --dbms "$dbms" --data-directory "$work/data" --database target >/dev/null
  fi
  ln -s data/target.sqlite "$work/target.db"
  # The stand-in's login, through its own tool (the logins file is owner-only).
  printf '%s\n' "$password" | "$build/bin/kvstandin-admin" add-login "$work/data" "$user" >/dev/null
  printf '%s\n%s\n' "$user" "$password" > "$work/login"
  chmod 600 "$work/login"
  cat > "$work/odbcinst.ini" <<INI
[SQL Server stand-in]
Description=SQL Server stand-in over SQLite
Driver=$build/lib/libkvsqlserverstandin.so
INI
  cat > "$work/odbc.ini" <<INI
[standin]
Driver=SQL Server stand-in
DataDirectory=$work/data
Database=target
Trace=$work/trace.log
${KV_STANDIN_DSN_KEYS:-}
INI
  # The Oracle stand-in plays a real server's client and constraints;
  # KV_CONVERT_ORACLE_SETTINGS adds lines of its own (DbmsLock=not granted).
  cat > "$work/oracle.ini" <<INI
[standin]
DataDirectory=$work/data
Database=target
Trace=$work/trace.log
RealServer=yes
${KV_CONVERT_ORACLE_SETTINGS:-}
INI
  cat > "$work/config/Quillon/Vudurorir/Vudurorir.cfg" <<CFG
<?xml version="1.0" encoding="ISO-8859-1"?>
<configuration type="vudurorir" version="6">
<admindatabase server="" servertype="" user="" password="" database=""/>
<language>ENU</language>
<logdir>$work/logs/</logdir>
</configuration>
CFG
fi
[ -f "$work/login" ] || { echo "convert.sh: $work holds no target to keep" >&2; exit 2; }
user=$(sed -n 1p "$work/login")
password=$(sed -n 2p "$work/login")

if [ "$dbms" = oracle ]; then
  set -- "/DSN:standin" "/USER:$user" "/PSW:$password" "/DBTYPE:ORACLE" "$@"
else
  set -- "/DSN:standin" "/USER:$user" "/PSW:$password" "/DB:target" "/DBTYPE:SQLSERVER" "$@"
fi

cd "$work"
status=0
ODBCSYSINI=$work ODBCINI=$work/odbc.ini \
KV_OCI7_STANDIN_CONFIG=$work/oracle.ini KV_ORACLE_CLIENT_LIBRARY=$build/lib/libkvoci7standin.so \
XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/config-common \
  "$duvodu" "$old" "/LOG:${KV_RUN_LOG:-$work/run.log}" "$@" >"$work/stdout.txt" </dev/null || status=$?
exit $status
