// Failure routines of the nodelist compiler.
#pragma once

namespace nimbnode {

struct NodelistStreams;

// Names the streams fatal closes (nullptr: none). The run sequence names its state's
// streams before the first phase that may fail and clears them when the run ends.
void close_on_fatal(NodelistStreams* streams);

// Prints "Can't %s.\n" (every "\n" as CR LF) and returns.
void warn(const char* text);

// Prints "Can't %s.\n", closes the open nodelist streams (text, index, record, in that
// order) and ends the program with exit code 1.
[[noreturn]] void fatal(const char* text);

}  // namespace nimbnode
