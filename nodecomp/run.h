// The run sequence of NIMBnode: banner, options, password file, compile pass, statistics.
#pragma once

namespace nimbnode {

// Runs the program built for the nodelist revision with a state of its own; returns the
// exit code, or ends the program itself through fatal.
int run_nimbnode(int revision, int argc, char** argv);

}  // namespace nimbnode
