// The message scan: selects the outbound stored messages and builds the work list.
#pragma once

#include <string_view>

#include "fido/outbound_rules.h"
#include "mailmgr/zarv_state.h"

namespace zarv {

// The message number a file name stands for (0: no message file of this system).
using fido::message_number;

using fido::kScanReadSize;
// The memory that keeps scanned messages' bytes for packing, at most, taken in blocks; a
// message past it is opened and read again (three calls more). 10,000 messages of a few
// kilobytes fit.
constexpr std::size_t kKeptBytesBudget = 24 * 1024 * 1024;
constexpr std::size_t kKeptBlockSize = 1024 * 1024;

// Searches the message path for "*.MSG", selects the messages that are to leave this
// system and puts them in state.work, newest destination first, and what it read of them in
// state.scanned. False when the message path holds no "*.MSG" file at all ("No messages
// (%s)" is written).
bool scan_messages(ZarvState& state);

}  // namespace zarv
