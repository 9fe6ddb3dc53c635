// Names of stored messages and of the files in the holding area.
#include "mailmgr/holding_names.h"

#include <cstdint>
#include <cstdio>

// Net and node are cast to std::uint16_t first, so each always gives exactly four hex digits and a
// negative number shows in two's complement, e.g. net -1 gives "ffff"; net 100 and node 1 give
// "00640001", and text holds the eight digits and the NUL.
std::string address_hex(NodeAddress address) {
  char text[9];
  std::snprintf(text, sizeof text, "%04x%04x", static_cast<unsigned>(static_cast<std::uint16_t>(address.net)),
                static_cast<unsigned>(static_cast<std::uint16_t>(address.node)));
  return text;
}

// Only the normal flavour O changes, to F; every other letter passes through, so a hold list is
// ".HLO".
char attach_letter(char flavour) { return flavour == kFlavourNormal ? kAttachNormal : flavour; }

std::string message_name(const std::string& message_path, int number) {
  // No separator is added, so message_path must end with one: "msgs/" and 5 give "msgs/5.MSG".
  return message_path + std::to_string(number) + ".MSG";
}

std::string all_messages_pattern(const std::string& message_path) { return message_path + "*.MSG"; }

std::string packet_name(const std::string& holding, NodeAddress address, char flavour) {
  // Holding "out/", net 100, node 1 and flavour 'H' give "out/00640001.HUT".
  return holding + address_hex(address) + "." + flavour + "UT";
}

std::string attach_list_name(const std::string& holding, NodeAddress address, char letter) {
  return holding + address_hex(address) + "." + letter + "LO";
}

std::string request_list_name(const std::string& holding, NodeAddress address) {
  return holding + address_hex(address) + ".REQ";
}

std::string normal_packet_name(const std::string& holding, NodeAddress address) {
  return packet_name(holding, address, kFlavourNormal);
}

std::string normal_attach_list_name(const std::string& holding, NodeAddress address) {
  return attach_list_name(holding, address, kAttachNormal);
}
