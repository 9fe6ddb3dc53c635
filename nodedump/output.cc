// NIMBdump's output: indented text lines or one JSON document, written as the files are read.
#include "nodedump/output.h"

#include <cstdio>

#include "common/console.h"
#include "fido/cp437.h"

namespace nodedump {
namespace {

// Elements of containers this deep or less begin a line of their own.
constexpr std::size_t kLineDepth = 4;

void write(std::string_view bytes) { con_write(bytes); }

// Starts an element in the open container: the comma, a line break near the top, the key.
void begin_element(Output& out, const char* key) {
  if (!out.has_items.empty()) {
    if (out.has_items.back()) write(",");
    out.has_items.back() = true;
    if (out.has_items.size() <= kLineDepth) write("\n");
  }
  if (key) write(dump_json(Json(key)) + ":");
}

// True when every lead byte is followed by as many continuation bytes as it says.
bool is_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t more = 0;
    if (b >= 0x80) {
      if ((b & 0xE0) == 0xC0) {
        more = 1;
      } else if ((b & 0xF0) == 0xE0) {
        more = 2;
      } else if ((b & 0xF8) == 0xF0) {
        more = 3;
      } else {
        return false;
      }
    }
    if (s.size() - i <= more) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += more + 1;
  }
  return true;
}

}  // namespace

void text_line(Output& out, std::string_view line) {
  write(std::string(static_cast<std::size_t>(out.indent) * 2, ' '));
  write(line);
  write("\n");
}

void json_open(Output& out, const char* key, bool array) {
  begin_element(out, key);
  write(array ? "[" : "{");
  out.has_items.push_back(false);
}

void json_close(Output& out, bool array) {
  out.has_items.pop_back();
  write(array ? "]" : "}");
  if (out.has_items.empty()) write("\n");
}

void json_value(Output& out, const char* key, const Json& value) {
  begin_element(out, key);
  write(dump_json(value));
}

bool flush_output() { return con_flush() && !std::ferror(stdout); }

std::string escaped(std::string_view bytes) {
  std::string plain;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      plain += '\\';
      plain += c;
    } else if (c == '\r') {
      plain += "\\r";
    } else if (c == '\n') {
      plain += "\\n";
    } else if (c == '\t') {
      plain += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      plain += hex;
    } else {
      plain += c;
    }
  }
  return fido::cp437_to_utf8(plain);
}

std::string shown(std::string_view bytes) { return "\"" + escaped(bytes) + "\""; }

Json json_name(std::string_view name) { return is_utf8(name) ? Json(std::string(name)) : json_text(name); }

Json json_text(std::string_view bytes) { return Json(fido::cp437_to_utf8(bytes)); }

std::string dump_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace nodedump
