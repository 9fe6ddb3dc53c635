// Facts shared by the views: attribute words, control lines of message texts, addresses.
#pragma once

#include <cstdint>
#include <string>

#include "fido/message_text.h"
#include "fido/node_address.h"
#include "nodedump/dump_state.h"
#include "nodedump/output.h"

namespace nodedump {

// "0x0082 Crash KillSent", or "0x0000 (none)".
std::string attributes_text(std::uint16_t attributes);
// ["Crash", "KillSent"]
Json attribute_names(std::uint16_t attributes);

// An address as text and as its JSON value ("261/20", "1:99/100.5").
inline std::string address(fido::NodeAddress a) { return fido::address_text(a); }

// The lines of a scanned text: its length and line count, then each line kept (control
// lines only, or every line of a text kept whole), kludges marked.
void text_facts(DumpState& state, const fido::TextScan& text);

// A kept text of at most a limit: shown, with its whole length when it was longer.
std::string long_text(const std::string& kept, std::uint64_t length);

}  // namespace nodedump
