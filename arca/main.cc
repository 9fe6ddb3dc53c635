// ARCA: adds files to a mail archive with arc; /D removes each file once it is in.
#include <string>
#include <vector>

#include "arca/arca.h"
#include "common/console.h"
#include "common/program_version.h"

namespace {

constexpr int kUsageStatus = 2;
constexpr char kOwnVersion[] = "1.0";
constexpr char kUsage[] = "usage: ARCA ARCHIVE \" NAME NAME ...\" [/D]\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--version" || args[0] == "--help")) {
    con_write(args[0] == "--version" ? nimb::version_text("ARCA", kOwnVersion) : std::string(kUsage));
    return con_flush() ? 0 : 1;
  }
  arca::ArcaRequest request;
  std::string reason;
  if (!arca::parse_arca_args(args, &request, &reason)) {
    error_write("ARCA: " + reason + "\n" + kUsage);
    return kUsageStatus;
  }
  return arca::run_arca(request);
}
