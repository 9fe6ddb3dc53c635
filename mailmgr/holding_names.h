// Names of stored messages and of the files in the holding area.
//
// Every holding-area file is named by its node's address as eight hex digits, "%04x%04x"
// (net then node, negative numbers in two's complement), a dot and an extension that says
// what the file is and with which flavour it goes: packets "?UT", attach lists "?LO",
// request lists "REQ". Flavour letters: O normal, C crash, H hold, D direct; an attach
// list's normal letter is F.
#pragma once

#include <string>

#include "mailmgr/node_address.h"

constexpr char kFlavourNormal = 'O';
constexpr char kFlavourCrash = 'C';
constexpr char kFlavourHold = 'H';
constexpr char kFlavourDirect = 'D';
constexpr char kAttachNormal = 'F';

// "%04x%04x" of the address.
std::string address_hex(NodeAddress address);

// The attach-list letter of a packet flavour: F for O, the flavour letter otherwise.
char attach_letter(char flavour);

// "%s%d.MSG"
std::string message_name(const std::string& message_path, int number);
// "%s*.MSG"
std::string all_messages_pattern(const std::string& message_path);
// "%s%04x%04x.%cUT"
std::string packet_name(const std::string& holding, NodeAddress address, char flavour);
// "%s%04x%04x.%cLO" with the attach-list letter given (F, C, H or D)
std::string attach_list_name(const std::string& holding, NodeAddress address, char letter);
// "%s%04x%04x.REQ"
std::string request_list_name(const std::string& holding, NodeAddress address);
// "%s%04x%04x.OUT"
std::string normal_packet_name(const std::string& holding, NodeAddress address);
// "%s%04x%04x.FLO"
std::string normal_attach_list_name(const std::string& holding, NodeAddress address);
