// Message packing: the work list's stored messages become packed messages in the packets
// of their destinations; attaches and requests go to the destinations' lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fido/outbound_rules.h"
#include "fido/packet.h"
#include "mailmgr/text_ends.h"
#include "mailmgr/zarv_state.h"

namespace zarv {

// The text of a message too long to hold in memory is copied through one buffer of this many
// bytes (and one for a final byte).
constexpr std::size_t kCopyBlockSize = 64 * 1024;

// The flavour a message goes in when the current flavour is current.
using fido::message_flavour;

enum class CopyResult { ok, read_failed, write_failed };

// Copies the text of a stored message (from just after its header) into the message being
// appended to the packet: its bytes up to the first NUL, then the end the text gets (a Via
// line, one NUL).
CopyResult copy_message_text(int message_fd, fido::PacketFile& packet, std::uint8_t* buffer, const TextEnds& ends);

// Packs the whole work list.
void pack_messages(ZarvState& state);

}  // namespace zarv
