// The node settings file (the own zone and the links' packet passwords): the input read as one
// from a file. A file that is read has a zone and passwords of at most eight characters, each
// found again for its link; one that is not read says why.
#include <string>

#include "fido/node_settings.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string dir = fuzz::fresh_dir("node-settings");
  const std::string path = dir + "node.cfg";
  fuzz::write_file(path, std::string_view(reinterpret_cast<const char*>(data), size));
  fido::NodeSettings settings;
  fido::SettingsError error;
  if (!fido::read_node_settings(path, &settings, &error)) {
    fuzz::check(!fido::settings_error_text(error).empty(), "a failure without a text");
    return 0;
  }
  fuzz::check(settings.zone > 0, "a file read without its zone");
  for (const fido::LinkPassword& p : settings.passwords) {
    fuzz::check(!p.password.empty() && p.password.size() <= 8, "a password the packet header cannot hold");
    fuzz::check(fido::link_password(settings, p.link) != nullptr, "a link whose password is not found");
  }
  return 0;
}
