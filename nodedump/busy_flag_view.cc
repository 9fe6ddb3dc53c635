// A mailer's busy flag: the node it holds, and what it says.
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "common/dosfs.h"
#include "common/file_io.h"
#include "fido/holding_names.h"
#include "fido/outbound_rules.h"
#include "nodedump/report.h"
#include "nodedump/text_facts.h"
#include "nodedump/views.h"

namespace nodedump {
namespace {

constexpr std::size_t kFlagTextShown = 80;

}  // namespace

void show_busy_flag(DumpState& state, const std::string& path, int fd) {
  const std::int64_t size = io::file_length(fd);
  open_report(state, nullptr, path, "busy_flag", "busy flag, " + count_text(static_cast<std::uint64_t>(size), "byte", "bytes"));
  json_fact(state, "size", size);
  fido::NodeAddress node;
  std::string_view extension;
  const std::string name = path.substr(dos::last_component(path));
  if (fido::parse_holding_name(name, &node, &extension)) {
    fact(state, "node", address(node), "node " + address(node) + ": the mailer (or Zarv) works on its files; others leave them alone");
  }
  char text[kFlagTextShown];
  const std::int64_t got = io::read_at(fd, text, sizeof text, 0);
  std::string content = got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
  while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) content.pop_back();
  fact(state, "content", json_text(content), "content: " + shown(content));
  struct stat st;
  if (fstat(fd, &st) == 0) {
    const long age = static_cast<long>(std::time(nullptr) - st.st_mtime);
    fact(state, "age_seconds", age, "made " + std::to_string(age) + " seconds ago" +
                                        (age > fido::kStaleBusyFlagSeconds ? " (older than 12 hours: Zarv takes it as left behind)" : ""));
  }
  close_report(state, {});
}

}  // namespace nodedump
