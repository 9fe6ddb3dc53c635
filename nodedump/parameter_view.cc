// The host's parameter file: its version and the own-address table, as Zarv reads them.
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/bytes.h"
#include "common/file_io.h"
#include "fido/parameter_file.h"
#include "nodedump/report.h"
#include "nodedump/text_facts.h"
#include "nodedump/views.h"

namespace nodedump {

// Reads up to the size of params.raw from offset 0. A short file is reported and still decoded, so
// later facts come from what could be read.
void show_parameter_file(DumpState& state, const std::string& path, int fd) {
  const std::int64_t size = io::file_length(fd);
  open_report(state, nullptr, path, "parameter_file",
              "parameter file, " + count_text(static_cast<std::uint64_t>(size), "byte", "bytes"));
  json_fact(state, "size", size);
  std::vector<Problem> problems;
  fido::ParameterData params;
  const std::int64_t got = io::read_at(fd, params.raw.data(), params.raw.size(), 0);
  if (got < 0) {
    problems.push_back({0, std::string("cannot read: ") + std::strerror(errno)});
    close_report(state, problems);
    return;
  }
  // A short read is a problem but not fatal; the version and table are still shown.
  if (got < static_cast<std::int64_t>(fido::kParameterFileSize)) {
    problems.push_back({got, "cut off at offset " + std::to_string(got) + ": Zarv reads " + std::to_string(fido::kParameterFileSize) + " bytes and refuses a shorter file"});
  }
  // Gives -1 when no byte was read; then no version problem is added, since the cut-off problem
  // already covers it.
  const int version = got > 0 ? params.raw[fido::kParamVersionOffset] : -1;
  fact(state, "version", version, "version " + std::to_string(version));
  if (got > 0 && version != fido::kParamVersion) {
    problems.push_back({0, "version " + std::to_string(version) + " at offset 0, not 14: Zarv refuses it"});
  }
  fido::decode_parameters(&params);
  Json own = Json::array();
  std::string own_text;
  // Only the first own_count entries are listed, while the primary address below is entry 0
  // whatever the count.
  for (std::size_t k = 0; k < params.own_count; ++k) {
    own.push_back(address(params.own[k]));
    own_text += " " + address(params.own[k]);
  }
  fact(state, "own_addresses", own,
       "own addresses (" + std::to_string(params.own_count) + "):" + (own_text.empty() ? " none" : own_text));
  fact(state, "primary", address(params.primary), "primary address: " + address(params.primary) + " (table entry 0)");
  // Entries past the first net of 0 or less are not counted; say so where they hold anything.
  Json ignored = Json::array();
  // Entries with net and node both 0 are skipped. Each other entry is listed with its byte offset,
  // kOwnTableOffset + k * kOwnEntrySize.
  for (std::size_t k = params.own_count; k < fido::kOwnAddressMax; ++k) {
    const fido::NodeAddress a = params.own[k];
    if (a.net == 0 && a.node == 0) continue;
    const std::size_t offset = fido::kOwnTableOffset + k * fido::kOwnEntrySize;
    ignored.push_back({{"entry", k}, {"offset", offset}, {"address", address(a)}});
    // In text mode each entry is printed at once; the JSON form collects them into one array,
    // written after the loop.
    if (!state.out.json) {
      text_line(state.out, "table entry " + std::to_string(k) + " at offset " + std::to_string(offset) + ": " +
                               address(a) + " (not an own address: the count stops at entry " +
                               std::to_string(params.own_count) + ")");
    }
  }
  json_fact(state, "entries_not_counted", ignored);
  close_report(state, problems);
}

}  // namespace nodedump
