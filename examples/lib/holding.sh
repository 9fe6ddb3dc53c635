# Shell builders for the example holding areas; sourced by the run-demo.sh scripts.

# le16 N: printf escapes for N as a little-endian 16-bit number.
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }

# parameter_file: the host's parameter file, version 14, own address 100/5 at offset 301.
parameter_file() { printf '\x0e'; head -c 300 /dev/zero; printf "$(le16 5)$(le16 100)"; head -c 56 /dev/zero; }

# packet NET NODE TEXT: a packet from 100/5 to NET/NODE holding one message with the text.
packet() {
  printf "$(le16 5)$(le16 "$2")$(le16 2026)$(le16 11)$(le16 12)$(le16 9)$(le16 0)$(le16 0)$(le16 0)$(le16 2)"
  printf "$(le16 100)$(le16 "$1")\\x05"
  head -c 33 /dev/zero
  printf "$(le16 2)$(le16 5)$(le16 "$2")$(le16 100)$(le16 "$1")$(le16 0)$(le16 0)"
  printf '12 Dec 26  09:00:00\0Sysop\0Demo\0Hello\0%s\0\0\0' "$3"
}

# field TEXT WIDTH: TEXT padded with NULs to WIDTH bytes.
field() { printf '%s' "$1"; head -c $(($2 - ${#1})) /dev/zero; }

# stored_message TO_NET TO_NODE ATTRIBUTES SUBJECT TEXT: a stored message from 100/5 with the
# text as given (printf escapes: \001 begins a kludge line, \r ends a line).
stored_message() {
  field "Sysop" 36; field "Someone" 36; field "$4" 72; field "12 Dec 26  09:00:00" 20
  printf "$(le16 0)$(le16 "$2")$(le16 5)$(le16 0)$(le16 100)$(le16 "$1")"
  head -c 8 /dev/zero
  printf "$(le16 0)$(le16 "$3")$(le16 0)"
  printf "$5\\0"
}
