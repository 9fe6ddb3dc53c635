// The run sequence of NIMBxlat: options, the control file, the inputs, the diff chain, the
// translation, the outputs and the summary.
#pragma once

namespace nodexlat {

// Runs the program; returns its exit status.
int run_nimbxlat(int argc, char** argv);

}  // namespace nodexlat
