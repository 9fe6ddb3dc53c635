// Text-mode input: carriage returns are dropped and a Ctrl-Z byte ends the file; lines are
// read in pieces of a fixed greatest length, as a line-reading call with a buffer would.
#pragma once

#include <cstddef>
#include <cstdio>

namespace nimbnode {

// A stream read through a buffer of the caller's.
struct TextInput {
  std::FILE* stream = nullptr;
  char* buffer = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;   // next byte of the buffer
  std::size_t fill = 0;  // bytes in the buffer
  bool ended = false;    // the end of the file or a Ctrl-Z was reached
};

// Reads the stream through the buffer (size bytes) from now on, with no other buffering.
void attach_text_buffer(TextInput* input, std::FILE* stream, char* buffer, std::size_t size);

enum class LineRead { line, end, error };

// Reads the next piece of a line into line: the characters up to and including the line
// feed, but at most max_chars of them; the rest of a longer line is the next piece. A last
// line without a line feed is a piece; the end of the file is not. line must hold
// max_chars bytes; *length gets the piece's length. NUL bytes are kept as ordinary bytes.
LineRead read_text_line(TextInput* input, char* line, std::size_t max_chars, std::size_t* length);

}  // namespace nimbnode
