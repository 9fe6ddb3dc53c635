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

// How fatal ends the program: the process exits unless a harness that runs the compile pass
// many times in one process (a fuzz target) gives a function of its own, which must not
// return. nullptr gives the process exit back.
using FatalExit = void (*)(int code);
void set_fatal_exit(FatalExit leave);

}  // namespace nimbnode
