// What the outbound mail manager does with a stored message and with a holding-area name.
#include "fido/outbound_rules.h"

#include "common/ascii.h"
#include "fido/holding_names.h"

namespace fido {
namespace {

constexpr int kLargestMessageNumber = 32767;
// The archive extension's digit is its third character, as in "MO3".
constexpr std::size_t kArchiveDigitAt = 2;

// Any first letter is allowed; only the "UT" ending, in either case, is checked.
bool is_packet_extension(std::string_view e) {
  return e.size() == kExtensionSize && ascii::upper(e[1]) == 'U' && ascii::upper(e[2]) == 'T';
}

bool is_list_extension(std::string_view e) {
  return e.size() == kExtensionSize && ascii::upper(e[1]) == 'L' && ascii::upper(e[2]) == 'O';
}

}  // namespace

int message_number(std::string_view name) {
  std::size_t i = 0;
  bool negative = false;
  // A sign is consumed; a minus makes the result 0, "-0" included.
  if (i < name.size() && (name[i] == '+' || name[i] == '-')) negative = name[i++] == '-';
  long value = 0;
  // Reading stops at the first non-digit, so "12.MSG" gives 12, and a name with no digits gives 0.
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
    value = value * 10 + (name[i] - '0');
    // Stopping as soon as the value passes 32767 keeps the long from overflowing; "32768" gives 0.
    if (value > kLargestMessageNumber) return 0;
  }
  return negative ? 0 : static_cast<int>(value);
}

// The checks run in the enum's order, so a message to net 0 that is also Sent counts as local.
OutboundVerdict outbound_verdict(const ParameterData& params, bool forward, const StoredHeader& h) {
  if (!forward && !is_own_address(params, origin(h))) return OutboundVerdict::not_from_here;
  if (destination(h).net == 0) return OutboundVerdict::local;
  if (attributes(h) & kAttrSent) return OutboundVerdict::sent;
  if (is_own_address(params, destination(h))) return OutboundVerdict::addressed_here;
  return OutboundVerdict::selected;
}

namespace {

// A point address is never own, even when its boss is, so mail for a point of this system still
// leaves it.
bool is_own_full(const ParameterData& params, NodeAddress a, std::int16_t own_zone) {
  return a.zone == own_zone && a.point == 0 && is_own_address(params, NodeAddress{a.net, a.node});
}

}  // namespace

OutboundVerdict outbound_verdict(const ParameterData& params, bool forward, const StoredHeader& h,
                                 const MessageKludges& k, std::int16_t own_zone) {
  // The origin is read with its kludges and the own zone, not from the header alone.
  if (!forward && !is_own_full(params, full_origin(h, k, own_zone), own_zone)) return OutboundVerdict::not_from_here;
  if (destination(h).net == 0) return OutboundVerdict::local;
  if (attributes(h) & kAttrSent) return OutboundVerdict::sent;
  if (is_own_full(params, full_destination(h, k, own_zone), own_zone)) return OutboundVerdict::addressed_here;
  return OutboundVerdict::selected;
}

NodeAddress packet_destination(const ParameterData& params, const StoredHeader& h, const MessageKludges& k,
                               std::int16_t own_zone) {
  NodeAddress to = full_destination(h, k, own_zone);
  const NodeAddress boss{to.net, to.node, to.zone, 0};
  // A point of this node keeps its point address, while a point of any other node is replaced by
  // its boss: 2:5020/9.7 goes in 2:5020/9's packet.
  if (to.point != 0 && !is_own_full(params, boss, own_zone)) to = boss;
  return to;
}

MessageVerdict message_verdict(const ParameterData& params, bool forward, const StoredHeader& h,
                               const MessageKludges& kludges, std::int16_t own_zone) {
  // With no own zone, the header-only verdict applies and the packet goes straight to the header's
  // destination.
  if (own_zone == 0) return MessageVerdict{outbound_verdict(params, forward, h), destination(h)};
  return MessageVerdict{outbound_verdict(params, forward, h, kludges, own_zone),
                        packet_destination(params, h, kludges, own_zone)};
}

char message_flavour(char current, std::uint16_t attributes) {
  const bool crash = attributes & kAttrCrash;
  const bool hold = attributes & kAttrHoldForPickup;
  // Keeps the current flavour when it fits: kFlavourCrash with both Crash and HoldForPickup stays
  // crash, but kFlavourNormal with both becomes kFlavourHold.
  if ((current == kFlavourNormal && !crash && !hold) || (current == kFlavourCrash && crash) ||
      (current == kFlavourHold && hold)) {
    return current;
  }
  return hold ? kFlavourHold : crash ? kFlavourCrash : kFlavourNormal;
}

bool is_file_attach(const ParameterData& params, const StoredHeader& h) {
  const std::uint16_t attrs = attributes(h);
  // All three conditions are needed; a FileAttached message without Local, or from a foreign
  // origin, is no attach.
  return (attrs & kAttrFileAttached) && (attrs & kAttrLocal) && is_own_address(params, origin(h));
}

// The first letter is not checked here; the new flavour letter comes from the second character, so
// "NcT" gives "CUT" and "NhO" gives "HLO". On false, out is left unwritten.
bool restored_extension(std::string_view extension, char out[4]) {
  if (extension.size() != kExtensionSize) return false;
  const char third = ascii::upper(extension[2]);
  if (third != 'O' && third != 'T') return false;
  out[0] = ascii::upper(extension[1]);
  out[1] = third == 'O' ? 'L' : 'U';
  out[2] = third == 'O' ? 'O' : 'T';
  out[3] = '\0';
  return true;
}

HoldingKind holding_kind(std::string_view e) {
  if (e.size() != kExtensionSize) return HoldingKind::other;
  const char first = ascii::upper(e[0]);
  // No-send is tested first; its second letter must be one of O, C, D or F, and its third T or O.
  if (first == kNoSendMark && std::string_view("OCDF").find(ascii::upper(e[1])) != std::string_view::npos &&
      (ascii::upper(e[2]) == 'T' || ascii::upper(e[2]) == 'O')) {
    return HoldingKind::no_send;
  }
  if (is_packet_extension(e)) return HoldingKind::packet;
  if (is_list_extension(e)) return HoldingKind::attach_list;
  if (ascii::same_letters(e, "REQ")) return HoldingKind::request_list;
  // "MO" followed by any digit, in either case, counts as an archive.
  if (first == 'M' && ascii::upper(e[1]) == 'O' && ascii::is_digit(e[kArchiveDigitAt])) return HoldingKind::archive;
  for (std::string_view flag : {"bsy", "csy", "hld", "try"}) {
    if (ascii::same_letters(e, flag)) return HoldingKind::busy_flag;
  }
  return HoldingKind::other;
}

char mailer_flavour(std::string_view extension) {
  if (!is_packet_extension(extension) && !is_list_extension(extension)) return 0;
  const char first = ascii::upper(extension[0]);
  switch (first) {
    case kFlavourNormal:
    case kFlavourCrash:
    case kFlavourHold:
    case kFlavourDirect:
      return first;
    case kAttachNormal:
      // The attach letter counts as normal only for an attach list; a packet starting with it gets
      // 0.
      return is_list_extension(extension) ? kFlavourNormal : 0;
    // 'I' is returned as itself for both packets and lists.
    case 'I':
      return first;
    default:
      return 0;
  }
}

}  // namespace fido
