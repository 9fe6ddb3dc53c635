// Attach lists and request lists: which node's and of which flavour, and each line.
#include <vector>

#include "common/dosfs.h"
#include "common/file_io.h"
#include "fido/holding_names.h"
#include "fido/outbound_rules.h"
#include "nodedump/list_lines.h"
#include "nodedump/report.h"
#include "nodedump/views.h"

namespace nodedump {

// Reports one attach or request list. When the file name parses as a holding name, the heading
// also gives the node, the mailer flavour and whether the list is no-send. The lines themselves
// are shown by show_list_lines.
void show_list(DumpState& state, const std::string& path, int fd, FileKind kind) {
  const std::int64_t size = io::file_length(fd);
  // The name without its directory serves two uses: parse_holding_name reads it, and
  // show_list_lines uses it as the label in problems.
  const std::string name = path.substr(dos::last_component(path));
  std::string what = kind == FileKind::attach_list ? "attach list" : "request list";
  fido::NodeAddress node;
  std::string_view extension;
  if (fido::parse_holding_name(name, &node, &extension)) {
    const char flavour = fido::mailer_flavour(extension);
    // The prefix goes on before the flavour and address are appended, so a heading reads like
    // "no-send attach list (flavour …) of …".
    if (fido::holding_kind(extension) == fido::HoldingKind::no_send) what = "no-send " + what;
    // A zero flavour from mailer_flavour adds nothing to the heading.
    if (flavour) what += std::string(" (flavour ") + flavour + ")";
    what += " of " + fido::address_text(node);
  }
  open_report(state, nullptr, path, kind == FileKind::attach_list ? "attach_list" : "request_list",
              what + ", " + count_text(static_cast<std::uint64_t>(size), "byte", "bytes"));
  json_fact(state, "size", size);
  std::vector<Problem> problems;
  std::uint64_t lines = 0;
  // Problems about the lines, such as a missing or unreadable attached file, are collected here
  // and closed out with the report.
  show_list_lines(state, name, fd, kind, problems, &lines);
  close_report(state, problems);
}

}  // namespace nodedump
