// stub
#include "nodedump/views.h"
#include "nodedump/report.h"
namespace nodedump {
void show_holding_area(DumpState& state, const std::string& path) {
  open_report(state, nullptr, path, "todo", "todo");
  close_report(state, {});
}
}  // namespace nodedump
