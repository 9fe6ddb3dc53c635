// The report of one file, directory or archive member.
#include "nodedump/report.h"

namespace nodedump {

void open_report(DumpState& state, const char* key, const std::string& label, const char* kind,
                 const std::string& heading) {
  if (state.out.json) {
    json_open(state.out, key, false);
    json_value(state.out, "path", json_name(label));
    json_value(state.out, "kind", kind);
  } else {
    text_line(state.out, label + ": " + heading);
    ++state.out.indent;
  }
}

void fact(DumpState& state, const char* key, const Json& value, const std::string& text) {
  if (state.out.json) {
    json_value(state.out, key, value);
  } else {
    text_line(state.out, text);
  }
}

void json_fact(DumpState& state, const char* key, const Json& value) {
  if (state.out.json) json_value(state.out, key, value);
}

void open_items(DumpState& state, const char* key) {
  if (state.out.json) json_open(state.out, key, true);
}

void open_item(DumpState& state, const std::string& heading) {
  if (state.out.json) {
    json_open(state.out, nullptr, false);
  } else {
    text_line(state.out, heading);
    ++state.out.indent;
  }
}

void close_item(DumpState& state) {
  if (state.out.json) {
    json_close(state.out, false);
  } else {
    --state.out.indent;
  }
}

void close_items(DumpState& state) {
  if (state.out.json) json_close(state.out, true);
}

bool close_report(DumpState& state, const std::vector<Problem>& problems) {
  const bool well_formed = problems.empty();
  // The state is marked before anything is written, so a malformed report counts toward the run's
  // status even when writing its details fails later.
  if (!well_formed) found_problem(state);
  if (state.out.json) {
    Json list = Json::array();
    for (const Problem& p : problems) {
      Json item = {{"what", p.what}};
      // A negative offset marks a problem that belongs to no place in the file, as
      // show_unreadable's -1; JSON shows it as null instead of a number.
      item["offset"] = p.offset >= 0 ? Json(p.offset) : Json(nullptr);
      list.push_back(item);
    }
    json_value(state.out, "problems", list);
    json_value(state.out, "well_formed", well_formed);
    json_close(state.out, false);
  } else {
    // Text lines leave the offset out; problems that have one carry it in their own wording.
    for (const Problem& p : problems) text_line(state.out, "problem: " + p.what);
    text_line(state.out, well_formed ? "verdict: well-formed"
                                     : "verdict: malformed (" + count_text(problems.size(), "problem", "problems") + ")");
    // Undoes the indent open_report raised, so each open_report needs exactly one close_report; in
    // JSON the close above ends the object open_report opened.
    --state.out.indent;
  }
  return well_formed;
}

std::string count_text(std::uint64_t n, const char* one, const char* many) {
  // Only exactly 1 takes the singular: n 0 gives "0 bytes", n 1 "1 byte", n 2 "2 bytes".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace nodedump
