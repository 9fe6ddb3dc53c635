// The report of one file, directory or archive member: its heading, its facts (each with its
// JSON value and its text line), lists of items, and its problems and verdict at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nodedump/dump_state.h"
#include "nodedump/output.h"

namespace nodedump {

// Opens a report: text "LABEL: HEADING" with the facts indented below it; JSON an object (under
// key inside another report, or as an element of a list) with "path" and "kind".
void open_report(DumpState& state, const char* key, const std::string& label, const char* kind,
                 const std::string& heading);

// One fact: its text line, or its member of the JSON object.
void fact(DumpState& state, const char* key, const Json& value, const std::string& text);
// A fact only the JSON output holds (the text says it in a line of its own elsewhere).
void json_fact(DumpState& state, const char* key, const Json& value);

// A list of items under key (JSON: an array of objects; text: each item's heading line with
// its facts indented below).
void open_items(DumpState& state, const char* key);
void open_item(DumpState& state, const std::string& heading);
void close_item(DumpState& state);
void close_items(DumpState& state);

// Ends the report with its problems and its verdict: well-formed when there are none. A
// report with problems makes the run end with status 1. Returns whether it was well-formed.
bool close_report(DumpState& state, const std::vector<Problem>& problems);

// "N bytes", "1 byte".
std::string count_text(std::uint64_t n, const char* one, const char* many);

}  // namespace nodedump
