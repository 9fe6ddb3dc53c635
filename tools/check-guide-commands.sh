#!/usr/bin/env bash
# Runs the commands of README.md and the set-up guide (docs/setup.md) as they are written, in
# their order, with /srv, /var, /etc/binkd and /etc/systemd under a scratch prefix, and the
# built programs installed there by README's own install command (with DESTDIR). The guide's
# users are numeric ids (setpriv; no user is made on the machine): `sudo -u bbs` runs as bbs,
# a member of ftn, `sudo -u ftn` as ftn, and `sudo` as the operator (root). What the host would
# provide beforehand (NODE.PRM, a message waiting for the uplink, last week's nodelist) is put
# in place first. The lines that no test can run are listed with the reason.
#
# Usage: check-guide-commands.sh BUILD_DIR. Exit status 77 (skipped) when not run as root,
# since the guide gives its directories to its users.
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the guide's commands give directories to its users, which needs root"
  exit 77
fi
bbs=64650 ftn=64651 adm=64652
as_bbs="setpriv --reuid=$bbs --regid=$bbs --groups=$ftn --"
as_ftn="setpriv --reuid=$ftn --regid=$ftn --clear-groups --"
prefix=$(mktemp -d /tmp/nimb-guide-XXXXXX)
chmod 755 "$prefix"
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The commands of the sh blocks of a Markdown file, one a line (continued lines joined),
# without comment lines.
commands_of() {
  awk '
    /^```sh$/ { inside = 1; next }
    /^```/ { inside = 0; next }
    !inside || /^#/ || /^[ \t]*$/ { next }
    /\\$/ { sub(/\\$/, ""); held = held $0; next }
    { print held $0; held = "" }
  ' "$1"
}

# Why a command cannot run in a test; empty when it can.
not_runnable() {
  case "$1" in
    ./demo.sh* | ./test.sh*) echo "builds the project and runs every example or test: the test would run itself" ;;
    *apt-get\ install*) echo "installs packages on the machine (the clean-chroot check runs it)" ;;
    *adduser*) echo "makes system users; the test gives the guide's users numeric ids instead" ;;
    *systemctl*) echo "needs the running systemd; the units are checked with systemd-analyze verify, and the interoperability tests run the service's command" ;;
    cmake\ -S*) echo "configures the project anew; the test runs in a build configured so, and the clean-chroot check ran it as written" ;;
    cmake\ --build\ build\ --target\ package*) echo "makes the package: the debian_package test does, and checks it with lintian" ;;
    cmake\ --build*) echo "builds the whole project again; the test runs on such a build" ;;
    *logrotate*) echo "writes /etc and needs the guide's users on the machine; the logrotate_file test runs logrotate on the file with this machine's users" ;;
    *"["*"]"*) echo "a synopsis, not a command" ;;
  esac
}

# The command with the machine's paths under the prefix and the guide's users by number.
localize() {
  sed -e "s#/srv/#$prefix/srv/#g; s#/var/#$prefix/var/#g; s#/etc/binkd#$prefix/etc/binkd#g" \
      -e "s#/etc/systemd#$prefix/etc/systemd#g" \
      -e "s#sudo -u bbs #$as_bbs #; s#sudo -u ftn #$as_ftn #; s#^sudo ##" \
      -e "s#-o bbs #-o $bbs #g; s#-g bbs #-g $bbs #g; s#-o ftn #-o $ftn #g; s#-g ftn #-g $ftn #g" \
      -e "s#-g adm #-g $adm #g" <<<"$1"
}

# Runs one command as written (localized) from a directory whose "build" is the build tree.
clone=$prefix/clone
mkdir -p "$clone" "$prefix/home"
ln -s "$build" "$clone/build"
export PATH="$prefix/usr/local/bin:$PATH" DESTDIR="$prefix" HOME="$prefix/home"
run() {
  local command=$1 local_command output status=0
  local_command=$(localize "$command")
  output=$(cd "$clone" && timeout 60 bash -c "$local_command" 2>&1) || status=$?
  echo "\$ $command"
  [ -z "$output" ] || head -n 20 <<<"$output" | sed 's/^/    /'
  case "$command" in
    *"binkd -p"*)
      # The call itself cannot succeed here: hub.example.net is no host a test reaches.
      [ $status -eq 0 ] || echo "    (status $status: binkd read the guide's configuration and could not reach hub.example.net)"
      status=0
      ;;
  esac
  if [ $status -ne 0 ]; then
    fail "status $status: $command"
    return
  fi
  # A comment that shows the output ("# 0000301  5 100 0 0: node 5, net 100") must match it.
  local shown=${command#*# }
  if [ "$shown" != "$command" ] && [[ $shown =~ ^[0-9]{7} ]]; then
    local want got
    want=$(tr -s ' ' <<<"${shown%%:*}")
    got=$(head -1 <<<"$output" | tr -s ' ')
    [ "$want" = "$got" ] || fail "'$command' printed '$got', the comment says '$want'"
  fi
}

# What Debian's binkd package makes.
install -d -o $ftn -g $ftn -m 0755 "$prefix/var/spool/ftn"
install -d -o $ftn -g $adm -m 0750 "$prefix/var/log/binkd"
install -d -m 0755 "$prefix/etc/binkd" "$prefix/etc/systemd/system"

readme=$(commands_of "$src/README.md")
guide=$(commands_of "$src/docs/setup.md")
skipped=""
# README's set-up and install lines first, then the guide, then README's usage lines.
mode=install
while IFS= read -r command; do
  case "$command" in Zarv* | NIMB* | Vorl* | cd\ *) mode=usage ;; esac
  [ "$mode" = install ] || continue
  why=$(not_runnable "$command")
  if [ -n "$why" ]; then skipped+="  $command"$'\n'"      $why"$'\n'; continue; fi
  run "$command"
done <<<"$readme"

# Installed links: every relative link of the installed Markdown files, and every path of the
# package's documentation that a man page names, are there.
doc=$prefix/usr/local/share/doc/nimb-node-tools
for page in "$doc/README.md" "$doc/docs/setup.md"; do
  [ -f "$page" ] || { fail "not installed: $page"; continue; }
  for link in $(grep -o '](\([^)#:]*\))' "$page" | sed 's/^](//; s/)$//'); do
    [ -e "$(dirname "$page")/$link" ] || fail "$page links to $link, which is not installed"
  done
done
for path in $(cat "$src/README.md" "$src/docs/setup.md" | grep -o '/usr/share/doc/nimb-node-tools/[^` )]*' | sort -u); do
  [ -e "$prefix/usr/local/${path#/usr/}" ] || fail "README or the guide names $path, which is not installed"
done
for page in "$prefix"/usr/local/share/man/man*/*.gz; do
  for path in $(zcat "$page" | sed -n 's#^\.Pa /usr/share/doc/\([^ ]*\).*#\1#p'); do
    path=${path%.}
    [ -e "$prefix/usr/local/share/doc/$path" ] || fail "$(basename "$page") names /usr/share/doc/$path, which is not installed"
  done
done

# A stored message as the host writes it: FROM TO SUBJECT ORIG_NET ORIG_NODE DEST_NET DEST_NODE,
# attribute Local, and a line of text.
stored_message() {
  field() { printf '%s' "$1"; head -c $(($2 - ${#1})) /dev/zero; }
  le16() { printf "\\$(printf '%03o' $(($1 & 255)))\\$(printf '%03o' $((($1 >> 8) & 255)))"; }
  field "$1" 36; field "$2" 36; field "$3" 72; field "13 Dec 26  09:30:00" 20
  le16 0; le16 "$7"; le16 "$5"; le16 0; le16 "$4"; le16 "$6"
  head -c 10 /dev/zero; le16 256; le16 0
  printf 'Sent as the guide says.\r\0'
}

# The guide's configuration files in place, with its owners and modes, as its sections say.
put() {  # FILE TARGET OWNER GROUP MODE
  sed -e "s#/srv/#$prefix/srv/#g; s#/var/#$prefix/var/#g; s#/etc/binkd#$prefix/etc/binkd#g" "$src/docs/node/$1" >"$2"
  chown "$3:$4" "$2"
  chmod "$5" "$2"
}
# The host's side before the guide's commands: the parameter file (as the guide writes it by
# hand) and a message for the uplink, made by the inspector's encoder of the tests' examples.
first=1
while IFS= read -r command; do
  why=$(not_runnable "$command")
  if [ -n "$why" ]; then skipped+="  $command"$'\n'"      $why"$'\n'; continue; fi
  case "$command" in
    od\ *)
      if [ $first -eq 1 ]; then
        # The host's files, and the guide's configuration files of sections 4 to 9.
        bash -c "$(localize "$(grep -m1 "^{ printf" <<<"$guide")")"
        chown $bbs:$bbs "$prefix/srv/bbs/NODE.PRM"
        put node.cfg "$prefix/srv/bbs/node.cfg" $bbs $bbs 0600
        put route.ctl "$prefix/srv/bbs/route.ctl" $bbs $bbs 0644
        put crashmail.prefs "$prefix/srv/bbs/crashmail.prefs" $bbs $bbs 0600
        put binkd.cfg "$prefix/etc/binkd/binkd.cfg" 0 0 0644
        put binkd.inc "$prefix/etc/binkd/binkd.inc" $ftn $ftn 0600
        for unit in nimb-zarv@.service nimb-zarv-day.timer nimb-zarv-night.timer nimb-nodelist.service \
            nimb-nodelist.timer; do
          put "$unit" "$prefix/etc/systemd/system/$unit" 0 0 0644
        done
        put nodelist-week.sh "$prefix/srv/bbs/nodelist-week.sh" $bbs $bbs 0750
        stored_message "John Smith" "Hub Sysop" "For the uplink" 100 5 100 0 >"$prefix/srv/bbs/net/1.MSG"
        chown $bbs:$bbs "$prefix/srv/bbs/net/1.MSG"
        first=0
      fi
      ;;
  esac
  run "$command"
done <<<"$guide"
# The first run archived the uplink's mail and listed the archive for binkd, and the inspector
# finds nothing binkd could not truncate or delete.
ls "$prefix/var/spool/ftn/outb"
[ -s "$prefix/var/spool/ftn/outb/00000005.MO1" ] || fail "the guide's first run made no archive for the uplink"
NIMBdump "$prefix/var/spool/ftn/outb" >/dev/null || fail "NIMBdump finds a problem in the holding area: $(NIMBdump "$prefix/var/spool/ftn/outb")"

# The units, where systemd-analyze is installed: the service finds Zarv on its search path.
if command -v systemd-analyze >/dev/null 2>&1; then
  # The system's own units (targets the units name) under the prefix, as a link.
  mkdir -p "$prefix/usr/lib/systemd"
  ln -s /usr/lib/systemd/system "$prefix/usr/lib/systemd/system"
  status=0
  out=$(cd "$prefix/etc/systemd/system" && systemd-analyze verify --man=no --root="$prefix" \
        nimb-zarv@B.service nimb-zarv-day.timer nimb-zarv-night.timer nimb-nodelist.timer 2>&1) || status=$?
  # The system's units are links to absolute paths, which do not resolve under the prefix.
  out=$(grep -v '^Failed to resolve symlink' <<<"$out" || true)
  [ $status -eq 0 ] || fail "systemd-analyze verify: $out"
  echo "systemd-analyze verify of the guide's units: ${out:-no complaint}"
else
  skipped+="  systemd-analyze verify (the units)"$'\n'"      systemd-analyze is not installed"$'\n'
fi

# README's usage lines, on the guide's node with README's holding area /srv/bbs/outbound and
# README's example route file.
install -d -o $bbs -g $bbs -m 0750 "$prefix/srv/bbs/outbound"
awk '/^```/ { inside = !inside; next } inside && /^; day schedule/ { take = 1 } inside && take { print } !inside { take = 0 }' \
  "$src/README.md" >"$prefix/srv/bbs/route.ctl"
[ -s "$prefix/srv/bbs/route.ctl" ] || fail "README shows no example route file"

# The week's nodelist as the guide keeps it: the list and its diff arrived, the control file
# beside the host's other settings.
cp "$src/examples/nodelist-xlat/NODELIST.061" "$src/examples/nodelist-xlat/NODEDIFF.068" \
   "$prefix/var/spool/ftn/nodelist/"
cp "$src/examples/nodelist-xlat/NIMBXLAT.CTL" "$prefix/srv/bbs/"
mode=install
while IFS= read -r command; do
  case "$command" in Zarv* | NIMB* | Vorl* | cd\ *) mode=usage ;; esac
  [ "$mode" = usage ] || continue
  why=$(not_runnable "$command")
  if [ -n "$why" ]; then skipped+="  $command"$'\n'"      $why"$'\n'; continue; fi
  case "$command" in
    Zarv\ *) stored_message "John Smith" "Far Sysop" "To 200/2" 100 5 200 2 >"$prefix/srv/bbs/net/2.MSG" ;;
  esac
  run "$command"
done <<<"$readme"

echo
echo "Not run in a test:"
printf '%s' "$skipped"
if [ $failures -ne 0 ]; then
  echo "$failures command(s) of README.md or docs/setup.md do not run as written"
  exit 1
fi
echo "every other command of README.md and docs/setup.md ran as written"
