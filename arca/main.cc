// ARCA: adds files to a mail archive with arc; /D removes each file once it is in.
#include <string>
#include <vector>

#include "arca/arca.h"
#include "common/console.h"

namespace {

constexpr int kUsageStatus = 2;

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  arca::ArcaRequest request;
  std::string reason;
  if (!arca::parse_arca_args(args, &request, &reason)) {
    error_write("ARCA: " + reason + "\nusage: ARCA ARCHIVE \" NAME NAME ...\" [/D]\n");
    return kUsageStatus;
  }
  return arca::run_arca(request);
}
