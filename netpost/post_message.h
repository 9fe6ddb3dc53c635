// The stored message NIMBpost writes: its header from the command line, its text from
// standard input with the lines that give full addresses and the message's identifier in
// front when the own zone is known.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "fido/node_address.h"
#include "fido/stored_message.h"

namespace netpost {

// What is posted.
struct Post {
  std::string from = "Sysop";
  std::string to = "Sysop";
  std::string subject;
  fido::NodeAddress origin, destination;  // with zones (and points) when zones are known
  std::uint16_t attributes = fido::kAttrLocal;
  bool zones = false;  // the own zone is known: INTL, FMPT, TOPT and MSGID go in front
  std::string text;    // lines ended by CR
};

// The message text from what standard input gave: every LF and CR LF becomes a CR, and a last
// line without its end gets one. False (with *nul_at) when the input holds a NUL byte, which
// would end the text there.
bool text_from_input(std::string_view input, std::string* text, std::size_t* nul_at);

// The MSGID serial of the message numbered so at the time: the time in seconds (27 bits, a
// cycle of more than four years) and the number's low five bits, so that messages posted in
// the same second differ unless 32 of them are.
std::uint32_t msgid_serial(std::time_t when, int number);

// The whole file of the message numbered so, written at the time: the 190-byte header with the
// date in the standard form (local time), the control lines, the text and one NUL.
std::string message_bytes(const Post& post, int number, std::time_t when);

}  // namespace netpost
