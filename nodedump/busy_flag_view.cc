// A mailer's busy flag: the node it holds, and what it says.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// At most this many bytes are read from the flag's start; anything after them is neither shown nor
// parsed.
constexpr std::size_t kFlagTextShown = 80;
// The text after the digits must equal this exactly, leading space included, for the holder to
// count as Zarv.
constexpr char kZarvOwner[] = " Zarv";

// The flag's text, its line ends dropped.
std::string flag_text(int fd) {
  char text[kFlagTextShown];
  // The read is at offset 0, so the file's current position does not matter; a failed or empty
  // read gives empty content.
  const std::int64_t got = io::read_at(fd, text, sizeof text, 0);
  std::string content = got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
  while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) content.pop_back();
  return content;
}

// Example: "  1234 Zarv" skips two spaces, takes four digits, so pid is 1234, and the rest " Zarv"
// makes zarv true.
FlagHolder holder_of(const std::string& content) {
  FlagHolder holder;
  std::size_t at = content.find_first_not_of(' ');
  if (at == std::string::npos) return holder;
  const std::size_t digits_end = content.find_first_not_of("0123456789", at);
  const std::size_t digits = (digits_end == std::string::npos ? content.size() : digits_end) - at;
  // No digits, or more than nine, leave the holder unset; nine digits always fit in a long.
  if (digits == 0 || digits > 9) return holder;
  holder.pid = std::stol(content.substr(at, digits));
  if (holder.pid <= 0) {
    holder.pid = 0;
    return holder;
  }
  holder.zarv = content.substr(at + digits) == kZarvOwner;
  // A process of another user may be asked about but not signalled: it runs.
  holder.running = ::kill(static_cast<pid_t>(holder.pid), 0) == 0 || errno == EPERM;
  return holder;
}

}  // namespace

FlagHolder flag_holder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A flag that cannot be opened gives a default-made holder.
  if (fd < 0) return {};
  const FlagHolder holder = holder_of(flag_text(fd));
  ::close(fd);
  return holder;
}

std::string flag_holder_text(const FlagHolder& holder) {
  const std::string process = "process " + std::to_string(holder.pid);
  // A pid of 0 means no holder was read: the content was blank, had no usable number, or the
  // number was zero.
  if (holder.pid == 0) return "the mailer (or Zarv) works on this node; Zarv leaves its files alone";
  if (holder.running) {
    return holder.zarv ? "Zarv (" + process + ") works on this node; the mailer and other runs leave its files alone"
                       : "the mailer (" + process + ") works on this node; Zarv leaves its files alone";
  }
  if (holder.zarv) {
    return "left by a stopped run of Zarv (" + process +
           " no longer runs): the mailer leaves the node alone until the next Zarv run removes it";
  }
  return "left by a program that stopped (" + process +
         " no longer runs): Zarv removes it once it is 12 hours old, as binkd's kill-old-bsy does";
}

Json flag_holder_json(const FlagHolder& holder) {
  // No holder read gives JSON null rather than an object.
  if (holder.pid == 0) return nullptr;
  return {{"pid", holder.pid}, {"zarv", holder.zarv}, {"running", holder.running}};
}

void show_busy_flag(DumpState& state, const std::string& path, int fd) {
  const std::int64_t size = io::file_length(fd);
  open_report(state, nullptr, path, "busy_flag", "busy flag, " + count_text(static_cast<std::uint64_t>(size), "byte", "bytes"));
  json_fact(state, "size", size);
  fido::NodeAddress node;
  std::string_view extension;
  const std::string name = path.substr(dos::last_component(path));
  const std::string content = flag_text(fd);
  const FlagHolder holder = holder_of(content);
  // The node fact appears only when the file name parses as a holding-area name.
  if (fido::parse_holding_name(name, &node, &extension)) {
    fact(state, "node", address(node), "node " + address(node) + ": " + flag_holder_text(holder));
  }
  fact(state, "content", json_text(content), "content: " + shown(content));
  json_fact(state, "holder", flag_holder_json(holder));
  struct stat st;
  if (fstat(fd, &st) == 0) {
    // The age is counted from the flag's last modification time, not from when it was created.
    const long age = static_cast<long>(std::time(nullptr) - st.st_mtime);
    fact(state, "age_seconds", age, "made " + std::to_string(age) + " seconds ago" +
                                        (age > fido::kStaleBusyFlagSeconds ? " (older than 12 hours: Zarv takes it as left behind)" : ""));
  }
  // A busy flag never adds a problem, so it never changes the exit status.
  close_report(state, {});
}

}  // namespace nodedump
