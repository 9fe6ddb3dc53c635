// NIMBpost's run sequence.
#pragma once

namespace netpost {

constexpr char kProgram[] = "NIMBpost";

// Exit statuses.
constexpr int kExitPosted = 0;
constexpr int kExitUsage = 1;       // the command line or a settings file is wrong
constexpr int kExitNotWritten = 2;  // the message could not be written; none is left behind

int run_nimbpost(int argc, char** argv);

}  // namespace netpost
