// The bytes that end a packed message's text: with a node settings file, Zarv's Via line
// (after the text and any Via lines the message already has), then the NUL; without one the
// NUL alone, as the host's own programs pack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mailmgr/zarv_state.h"

namespace zarv {

// The program name a Via line of Zarv's carries.
constexpr char kViaProgram[] = "Zarv";

// The two ends a text can get, made once for the messages packed at one time.
struct TextEnds {
  std::string after_line_end;  // for an empty text, or one whose last line is ended
  std::string after_open_line; // for a text whose last line runs on: a CR before the Via line
};

// The ends for messages packed now: a Via line from the own address packets are sent from
// (the primary address in the own zone) at the clock's time, in UTC.
TextEnds text_ends(const ZarvState& state);

// True when the text is empty or ends with a CR (a CR LF too): a Via line may follow at once.
bool ends_a_line(const std::uint8_t* last, std::size_t size);

// The end for a text whose last bytes (up to two, its last byte last) are given.
inline const std::string& text_end(const TextEnds& ends, const std::uint8_t* last, std::size_t size) {
  return ends_a_line(last, size) ? ends.after_line_end : ends.after_open_line;
}

}  // namespace zarv
