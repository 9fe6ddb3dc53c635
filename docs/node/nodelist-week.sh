#!/bin/sh
# /srv/bbs/nodelist-week.sh: the weekly nodelist job of the user bbs (cron or systemd).
# NIMBxlat translates what arrived in /var/spool/ftn/nodelist onto last week's raw list in
# /srv/bbs/nodelist, NIMBnode -f compiles the result, then the old lists and diffs go.
# Only a step that fails prints a line, naming it; the job then ends with that step's
# status. NIMBxlat's status 7 (no new list this week) is no failure: the job compiles only
# when the last compile did not go through, and otherwise ends with 0.
set -u
nodelist=/srv/bbs/nodelist
arrivals=/var/spool/ftn/nodelist
log=/var/log/nimb/nodelist.log
cd "$nodelist" || { echo "cannot enter $nodelist"; exit 1; }
umask 027
NIMBxlat -c/srv/bbs/NIMBXLAT.CTL -l"$log" "$arrivals" . >/dev/null 2>&1
status=$?
if [ "$status" -eq 7 ]; then
  [ NODELIST.SYS -nt NODELIST.BBS ] && exit 0
elif [ "$status" -ne 0 ]; then
  echo "NIMBxlat ended with status $status, see $log"
  exit "$status"
fi
NIMBnode -f -l"$log" >/dev/null 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  echo "NIMBnode -f ended with status $status, see $log"
  exit "$status"
fi
# Keep the two newest raw lists here (the newest is next week's base) and four weeks of
# arrivals; older ones would only be passed over.
ls -t NODELIST.[0-9][0-9][0-9] 2>/dev/null | tail -n +3 | xargs -r rm -f --
find "$arrivals" -maxdepth 1 -type f -mtime +27 -delete
exit 0
