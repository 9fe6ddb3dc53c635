// Nodediffs applied to raw nodelists: the input is a list and a diff, split at the first
// Ctrl-Z (the list's end mark). A diff applies or fails with a reason; what it gives back
// holds only lines of the two.
#include <string>
#include <vector>

#include "fido/nodediff.h"
#include "fido/raw_nodelist.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t mark = input.find(fido::kEndOfFileMark);
  const std::string_view list_bytes = input.substr(0, mark);
  const std::string_view diff_bytes = mark == std::string_view::npos ? std::string_view() : input.substr(mark + 1);
  const fido::RawLines list = fido::split_raw_lines(list_bytes);
  const fido::RawLines diff = fido::split_raw_lines(diff_bytes);
  std::vector<std::string_view> result;
  fido::DiffFailure failure;
  const bool applied = fido::apply_nodediff(list.lines, diff.lines, &result, &failure);
  fuzz::check(applied == (failure.fault == fido::DiffFault::none), "a diff's result and its failure disagree");
  if (applied) {
    fuzz::check(result.size() <= list.lines.size() + diff.lines.size(), "a diff gave more lines than it was given");
    const auto within = [](std::string_view line, std::string_view bytes) {
      return line.empty() || (line.data() >= bytes.data() && line.data() + line.size() <= bytes.data() + bytes.size());
    };
    for (std::string_view line : result) {
      fuzz::check(within(line, list_bytes) || within(line, diff_bytes), "a line of the new list is from elsewhere");
    }
  } else {
    fuzz::check(failure.diff_line <= diff.lines.size() + 1, "a failure on a line past the diff");
  }
  for (std::string_view line : diff.lines) (void)fido::is_diff_command(line);
  return 0;
}
