// Failure routines of the nodelist compiler and the run's three nodelist streams.
#pragma once

#include <cstdio>

namespace nimbnode {

// The nodelist text (input), the index and the record stream (outputs). The compile pass
// stores each stream here the moment it opens it, so that fatal closes it.
struct NodelistStreams {
  std::FILE* text = nullptr;
  std::FILE* index = nullptr;
  std::FILE* record = nullptr;
};

extern NodelistStreams nodelist_streams;

// Prints "Can't %s.\n" (every "\n" as CR LF) and returns.
void warn(const char* text);

// Prints "Can't %s.\n", closes the open nodelist streams (text, index, record, in that
// order) and ends the program with exit code 1.
[[noreturn]] void fatal(const char* text);

}  // namespace nimbnode
