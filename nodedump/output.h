// NIMBdump's output: indented text lines or one JSON document, written as the files are read
// so that memory stays flat. Every view writes each fact once, with its JSON value and its
// text, so the two forms hold the same facts.
//
// The JSON document is {"files": [REPORT, ...], "status": N}; a REPORT is an object with
// "path", "kind", "size", the kind's own members, "problems" and "well_formed".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace nodedump {

using Json = nlohmann::json;

struct Output {
  bool json = false;
  int indent = 0;               // text: the indentation of the next line, in steps of two blanks
  std::vector<bool> has_items;  // JSON: per open container, whether it holds an element yet
};

// Text output: one line at the current indentation.
void text_line(Output& out, std::string_view line);

// JSON output: containers and values, with or without a key (inside an object or an array).
void json_open(Output& out, const char* key, bool array);
void json_close(Output& out, bool array);
void json_value(Output& out, const char* key, const Json& value);

// Flushes what is written; false when standard output cannot take it.
bool flush_output();

// A text from a file for the text output: in double quotes, code page 437 as UTF-8, a
// double quote, a backslash and the control bytes escaped ("\r", "\n", "\t", "\x01").
std::string shown(std::string_view bytes);
// The same without the quotes.
std::string escaped(std::string_view bytes);
// A text from a file for the JSON output: code page 437 as UTF-8 (JSON escapes the rest).
Json json_text(std::string_view bytes);
// A file or directory name for the JSON output: as it is when it is UTF-8, otherwise read as
// code page 437.
Json json_name(std::string_view name);
// The JSON text of a value; bytes that are no UTF-8 are replaced, never a failure.
std::string dump_json(const Json& value);

// A problem found in a file: what, and where (-1: no one place).
struct Problem {
  std::int64_t offset = -1;
  std::string what;
};

}  // namespace nodedump
