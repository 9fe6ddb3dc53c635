// NIMBdump: shows what is in every file the node keeps, and what the next run will do.
#include <string>
#include <vector>

#include "nodedump/dump_state.h"
#include "nodedump/run.h"

int main(int argc, char** argv) {
  nodedump::DumpState state;
  return nodedump::run_nimbdump(state, std::vector<std::string>(argv + 1, argv + argc));
}
