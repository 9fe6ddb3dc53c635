// Zarv: the outbound mail manager.
#include <string>
#include <vector>

#include "common/console.h"
#include "mailmgr/run.h"
#include "mailmgr/zarv_state.h"

int main(int argc, char** argv) {
  zarv::ZarvState state;
  // Every argument after the program name goes to run_zarv, whose result is the exit code,
  // returned after the console is flushed.
  int code = zarv::run_zarv(state, std::vector<std::string>(argv + 1, argv + argc));
  con_flush();
  return code;
}
