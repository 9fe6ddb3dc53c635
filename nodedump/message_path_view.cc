// stub
#include "nodedump/views.h"
#include "nodedump/report.h"
namespace nodedump {
void show_message_path(DumpState& state, const std::string& path) {
  open_report(state, nullptr, path, "todo", "todo");
  close_report(state, {});
}
}  // namespace nodedump
