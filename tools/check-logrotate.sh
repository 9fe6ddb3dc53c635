#!/bin/sh
# The set-up guide's logrotate file is read by logrotate without a complaint and rotates a
# log: run on a copy whose paths and users are this machine's. Status 77 (skipped) without
# logrotate.
set -eu
file=$1
command -v logrotate >/dev/null 2>&1 || { echo "logrotate is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/log"
user=$(id -un)
group=$(id -gn)
# Only root may change to a user; others run as themselves.
su_line="s|su bbs adm|su $user $group|"
[ "$(id -u)" -eq 0 ] || su_line="/su bbs adm/d"
sed -e "s|/var/log/nimb|$work/log|g" -e "$su_line" -e "s|create 0640 bbs adm|create 0640 $user $group|" \
  "$file" >"$work/conf"
echo "a line" >"$work/log/zarv.log"
logrotate --force --state "$work/state" "$work/conf"
[ -f "$work/log/zarv.log.1" ] || { echo "the log was not rotated"; exit 1; }
[ -f "$work/log/zarv.log" ] || { echo "no new log was made"; exit 1; }
echo "the logrotate file rotates the logs"
