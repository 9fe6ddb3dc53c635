// What the outbound mail manager does with a stored message and with a holding-area name:
// the decisions alone, shared by the manager that acts on them and the inspector that
// shows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fido/message_kludges.h"
#include "fido/parameter_file.h"
#include "fido/stored_message.h"

namespace fido {

// The message number a file name stands for: its leading decimal digits after an optional
// sign. 0 when the name does not begin with a number, or when the number is not from 1 to
// 32767 (no message file of this system has such a name).
int message_number(std::string_view name);

// The scan reads this much of each message file with one call: the header and the start of
// the text, where its kludge lines stand (those further on are not read).
constexpr std::size_t kScanReadSize = 64 * 1024;

// Whether the message scan selects a stored message, or why it passes it over (tested in
// this order).
enum class OutboundVerdict {
  selected,        // to leave this system
  not_from_here,   // forwarding is off and its origin is no own address
  local,           // its destination net is 0
  sent,            // it has the Sent bit
  addressed_here,  // its destination is an own address: it has arrived
};
OutboundVerdict outbound_verdict(const ParameterData& params, bool forward, const StoredHeader& h);

// The same for a node whose own zone is known: the message's full addresses (its INTL, FMPT and
// TOPT lines; the own zone where it has no INTL line) tell which are own. An address is own
// when its zone is the own zone, its net and node one of the own addresses and it is no
// point: mail for a point of this system leaves it, for the point.
OutboundVerdict outbound_verdict(const ParameterData& params, bool forward, const StoredHeader& h,
                                 const MessageKludges& k, std::int16_t own_zone);

// The node whose packet takes a selected message, for a node whose own zone is known: its full
// destination; for a point of another node the point's boss, which forwards it to the point.
NodeAddress packet_destination(const ParameterData& params, const StoredHeader& h, const MessageKludges& k,
                               std::int16_t own_zone);

// The one verdict on a stored message: whether it leaves and, when it does, the node whose
// packet takes it. While the own zone is not known (0) the header alone decides, and the
// packet's node is its destination; once it is known the full addresses do (kludges: the
// message's INTL, FMPT and TOPT lines; none where it has none).
struct MessageVerdict {
  OutboundVerdict verdict = OutboundVerdict::selected;
  NodeAddress packet_node;
};
MessageVerdict message_verdict(const ParameterData& params, bool forward, const StoredHeader& h,
                               const MessageKludges& kludges, std::int16_t own_zone);

// The flavour a message goes in when the current flavour is current: the current one when it
// fits (O for a message with neither Crash nor HoldForPickup, C with Crash, H with
// HoldForPickup), otherwise H with HoldForPickup, else C with Crash, else O.
char message_flavour(char current, std::uint16_t attributes);

// A file request (FileRequest or FileUpdateReq): request-list lines, no packed message.
inline bool is_file_request(std::uint16_t attributes) { return (attributes & kAttrRequest) != 0; }

// A file attach: FileAttached and Local, written here (from an own address).
bool is_file_attach(const ParameterData& params, const StoredHeader& h);

// True when the stored message is deleted once packed (InTransit, KillSent, FileRequest,
// IsReturnReceipt or FileUpdateReq); otherwise it is marked Sent.
inline bool goes_after_packing(std::uint16_t attributes) { return (attributes & kAttrDeleteAfterPacking) != 0; }

// The extension a no-send name gets back when the holding area is normalized: N?T becomes
// ?UT, N?O becomes ?LO (the letters upper-cased). False for any other third letter.
bool restored_extension(std::string_view extension, char out[4]);

// A busy flag older than this is taken as left behind by a program that stopped.
constexpr long kStaleBusyFlagSeconds = 12 * 60 * 60;

// What a holding-area file is, by its extension.
enum class HoldingKind {
  packet,        // ?UT
  attach_list,   // ?LO
  request_list,  // REQ
  no_send,       // N?T or N?O: kept from the mailer until the holding area is normalized
  archive,       // MO0 to MO9
  busy_flag,     // bsy, csy, hld, try: the mailer's flags
  other,
};
HoldingKind holding_kind(std::string_view extension);

// The flavour letter with which the mailer sends a packet or attach list (O, C, H, D; an
// attach list's F is O); 0 for a letter the mailer does not act on.
char mailer_flavour(std::string_view extension);

}  // namespace fido
