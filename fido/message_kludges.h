// The kludge lines of a stored message's text that give its full addresses: INTL (the zones,
// with the net and node of both ends), FMPT and TOPT (the points).
//
// A kludge line begins with ^A (byte 1) at the start of the text or at the start of a line (after
// a CR or an LF) and runs to the next CR, LF or the end of the text:
//   ^AINTL <destination Z:N/M> <origin Z:N/M>
//   ^AFMPT <origin point>
//   ^ATOPT <destination point>
// A colon may follow the keyword, and blanks separate the words. A point or a domain after an
// INTL address ("2:5020/999.1", "2:5020/999@fidonet") is passed over: the points are FMPT's and
// TOPT's. The first line of each keyword counts; a line that does not read as its form (a zone
// or point of 0, a number past 32767, a word missing) counts as no line.
//
// A message written on this system carries, in front of its text, those lines (as written
// here: "^AINTL 2:5020/999 1:100/5", "^AFMPT 1", "^ATOPT 7", each ended by a CR) and its
// identifier "^AMSGID: 1:100/5.1 0a1b2c3d": the origin's full address and eight hex digits no
// other message of the origin had within three years.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fido/node_address.h"
#include "fido/stored_message.h"

namespace fido {

struct MessageKludges {
  bool has_intl = false;
  NodeAddress intl_destination;  // zone, net and node
  NodeAddress intl_origin;
  std::int16_t from_point = 0;  // FMPT; 0 when there is none
  std::int16_t to_point = 0;    // TOPT; 0 when there is none
};

// Reads the INTL, FMPT and TOPT lines of a message text, up to its first NUL.
MessageKludges read_kludges(std::string_view text);

// The full address of a message's destination: the INTL line's when there is one, otherwise the
// header's net and node in the default zone; the point of TOPT.
NodeAddress full_destination(const StoredHeader& h, const MessageKludges& k, std::int16_t default_zone);

// The full address of a message's origin: the INTL line's when there is one, otherwise the
// header's net and node in the default zone; the point of FMPT.
NodeAddress full_origin(const StoredHeader& h, const MessageKludges& k, std::int16_t default_zone);

// The INTL line (always), then FMPT and TOPT where an end is a point, for full addresses.
std::string address_kludges(NodeAddress origin, NodeAddress destination);

// "^AMSGID: <origin> <serial as eight lower-case hex digits>" and a CR.
std::string msgid_line(NodeAddress origin, std::uint32_t serial);

}  // namespace fido
