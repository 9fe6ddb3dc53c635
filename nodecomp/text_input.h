// Text-mode input: carriage returns are dropped and a Ctrl-Z byte ends the file; lines are
// read in pieces of a fixed greatest length, as a line-reading call with a buffer would.
#pragma once

#include <cstddef>
#include <cstdio>

enum class LineRead { line, end, error };

// Reads the next piece of a line into buf: the characters up to and including the line
// feed, but at most max_chars of them; the rest of a longer line is the next piece. A last
// line without a line feed is a piece; the end of the file is not. buf must hold max_chars
// bytes; *length gets the piece's length. NUL bytes are kept as ordinary bytes.
LineRead read_text_line(std::FILE* stream, char* buf, std::size_t max_chars, std::size_t* length);
