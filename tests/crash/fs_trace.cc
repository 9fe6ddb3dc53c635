// A file-system trace read into whole calls.
#include "tests/crash/fs_trace.h"

#include <cstdlib>
#include <fstream>
#include <map>

namespace crash {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of text with the tracer's escapes (\xHH, \n, \t, \r, \\, \", octal) undone.
std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash as the last character has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    // "\x" needs two hex digits after it: "\x4a" gives the byte 0x4a and moves i past both digits,
    // while "\x4" or "\xg1" falls to the last branch and yields a plain 'x'.
    if (c == 'x' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else if (c == 'n') {
      out += '\n';
    } else if (c == 't') {
      out += '\t';
    } else if (c == 'r') {
      out += '\r';
    } else if (c == 'v') {
      out += '\v';
    } else if (c == 'f') {
      out += '\f';
    } else if (c >= '0' && c <= '7') {
      int v = c - '0';
      for (int k = 0; k < 2 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7'; ++k) {
        v = v * 8 + (text[++i] - '0');
      }
      out += static_cast<char>(v);
    } else {
      out += c;
    }
  }
  return out;
}

// The end of the argument list that begins at pos (the position of its closing parenthesis),
// or npos; args gets the top-level arguments.
std::size_t split_args(std::string_view s, std::size_t pos, std::vector<std::string>* args) {
  // depth counts the brackets opened inside the list; only a comma or a ')' at depth 0 belongs to
  // this list, and pos is the first character after its '('.
  int depth = 0;
  bool quoted = false;
  std::size_t start = pos;
  for (std::size_t i = pos; i < s.size(); ++i) {
    const char c = s[i];
    if (quoted) {
      if (c == '\\') {
        // Skip the escaped character so that \" inside a text does not end it.
        ++i;
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '<') {
      // A descriptor's path: escaped, perhaps with " (deleted)" after it.
      const std::size_t close = s.find('>', i);
      // A '<' with no '>' after it leaves the list unfinished; the skip relies on the escaped path
      // holding no raw '>'.
      if (close == std::string_view::npos) return std::string_view::npos;
      i = close;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == ')') {
      if (depth == 0) {
        std::string_view last = s.substr(start, i - start);
        while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
        // An empty list "()" yields no arguments, while "(a, )" keeps its empty last argument.
        if (!last.empty() || !args->empty()) args->emplace_back(last);
        return i;
      }
      // A ')' at depth above 0 closes a nested '('.
      --depth;
    } else if (c == ',' && depth == 0) {
      std::string_view arg = s.substr(start, i - start);
      while (!arg.empty() && arg.front() == ' ') arg.remove_prefix(1);
      args->emplace_back(arg);
      start = i + 1;
    }
  }
  // The line ended inside the list, so no closing parenthesis was found.
  return std::string_view::npos;
}

// The first width bytes with printable ASCII kept and every other byte as \xHH, then the full size
// when bytes were cut: 100 bytes at width 60 show 60 bytes and "...(100 bytes)".
std::string shorten(const std::string& bytes, std::size_t width) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size() && i < width; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      static const char digits[] = "0123456789abcdef";
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  if (bytes.size() > width) out += "...(" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

}  // namespace

// Reads digits until the first one outside the base, so "5</p>" gives 5 and "-1 ENOENT" gives -1;
// false only when no digit is read.
bool decode_number(std::string_view arg, long long* value) {
  while (!arg.empty() && arg.front() == ' ') arg.remove_prefix(1);
  if (arg.empty()) return false;
  bool negative = false;
  if (arg.front() == '-') {
    negative = true;
    arg.remove_prefix(1);
  }
  int base = 10;
  // "0x" counts as hex only with a digit after it; "0x" alone reads as the decimal 0.
  if (arg.size() > 2 && arg[0] == '0' && (arg[1] == 'x' || arg[1] == 'X')) {
    base = 16;
    arg.remove_prefix(2);
  }
  long long v = 0;
  std::size_t used = 0;
  for (char c : arg) {
    const int d = hex_digit(c);
    if (d < 0 || d >= base) break;
    v = v * base + d;
    ++used;
  }
  // The sign alone, or a word such as "AT_FDCWD", reads no digit.
  if (used == 0) return false;
  *value = negative ? -v : v;
  return true;
}

bool decode_text(std::string_view arg, std::string* bytes) {
  while (!arg.empty() && arg.front() == ' ') arg.remove_prefix(1);
  if (arg.size() < 2 || arg.front() != '"') return false;
  // The text ends at the last quote, so a trailing "..." after it is dropped; a lone '"' finds its
  // own quote at 0 and fails.
  std::size_t end = arg.rfind('"');
  if (end == 0) return false;
  *bytes = unescape(arg.substr(1, end - 1));
  return true;
}

bool decode_fd(std::string_view arg, int* fd, std::string* path) {
  while (!arg.empty() && arg.front() == ' ') arg.remove_prefix(1);
  // The path is cleared first, so a bare number such as "5" returns an empty path.
  path->clear();
  const std::size_t open = arg.find('<');
  const std::string_view number = arg.substr(0, open);
  if (number == "AT_FDCWD") {
    *fd = -100;
  } else {
    long long v = 0;
    if (!decode_number(number, &v)) return false;
    *fd = static_cast<int>(v);
  }
  if (open != std::string_view::npos) {
    // The path runs from the first '<' to the last '>', so anything the tracer put inside the
    // brackets after it stays part of it.
    const std::size_t close = arg.rfind('>');
    if (close == std::string_view::npos || close < open) return false;
    *path = unescape(arg.substr(open + 1, close - open - 1));
  }
  return true;
}

// Each iov_base's quoted text is taken in turn, escapes skipped while looking for its closing
// quote; no iov_base gives empty bytes and true, an unquoted or unclosed base gives false.
bool decode_iovecs(std::string_view arg, std::string* bytes) {
  bytes->clear();
  std::size_t pos = 0;
  for (;;) {
    const std::size_t base = arg.find("iov_base=", pos);
    if (base == std::string_view::npos) return true;
    const std::size_t quote = base + 9;
    if (quote >= arg.size() || arg[quote] != '"') return false;
    std::size_t end = quote + 1;
    while (end < arg.size() && arg[end] != '"') end += arg[end] == '\\' ? 2 : 1;
    if (end >= arg.size()) return false;
    *bytes += unescape(arg.substr(quote + 1, end - quote - 1));
    pos = end + 1;
  }
}

bool parse_call_line(std::string_view line, SysCall* call) {
  std::size_t i = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  // A line without a leading pid holds no call.
  if (i == 0) return false;
  call->pid = std::atol(std::string(line.substr(0, i)).c_str());
  while (i < line.size() && line[i] == ' ') ++i;
  const std::size_t paren = line.find('(', i);
  if (paren == std::string_view::npos) return false;
  call->name = std::string(line.substr(i, paren - i));
  // Names holding ' ', '<', '-' or '+' belong to the tracer's other lines, such as signal and exit
  // notices.
  if (call->name.empty() || call->name.find_first_of(" <-+") != std::string::npos) return false;
  call->args.clear();
  const std::size_t close = split_args(line, paren + 1, &call->args);
  if (close == std::string_view::npos) return false;
  // The result follows the first "= " after the closing parenthesis.
  std::size_t eq = line.find("= ", close);
  if (eq == std::string_view::npos) return false;
  std::string_view result = line.substr(eq + 2);
  call->result = -1;
  call->result_path.clear();
  long long v = 0;
  // A '?' result and any negative result, such as "-1 ENOENT (...)", leave result at -1.
  if (!result.empty() && result.front() != '?' && decode_number(result, &v)) call->result = v < 0 ? -1 : v;
  const std::size_t open = result.find('<');
  // A returned descriptor's path is kept only for a successful result, taken between the first '<'
  // and the last '>'.
  if (open != std::string_view::npos && call->result >= 0) {
    const std::size_t end = result.rfind('>');
    if (end != std::string_view::npos && end > open) call->result_path = unescape(result.substr(open + 1, end - open - 1));
  }
  return true;
}

bool read_fs_trace(const std::string& path, std::vector<SysCall>* calls, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = "can't read " + path;
    return false;
  }
  calls->clear();
  std::map<long, std::pair<std::string, int>> unfinished;  // pid -> the call's first part, its line
  std::string line;
  int number = 0;
  static constexpr std::string_view kUnfinished = " <unfinished ...>";
  while (std::getline(in, line)) {
    ++number;
    std::size_t i = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    // A line without digits gives pid 0 from atol.
    const long pid = std::atol(line.substr(0, i).c_str());
    int first_line = number;
    std::string whole;
    const std::size_t resumed = line.find("<... ");
    // The "<... " must sit just after the pid and its separator; one further along is part of the
    // arguments. In "12 <... write resumed>" the digits end at i = 2 and "<... " starts at 3.
    if (resumed != std::string::npos && resumed <= i + 2) {
      const std::size_t end = line.find(" resumed>", resumed);
      auto it = unfinished.find(pid);
      // A resumption with no unfinished part in its process is dropped.
      if (end == std::string::npos || it == unfinished.end()) continue;
      // The first part stops where the arguments were cut and the rest begins after the 9
      // characters of " resumed>", so the join reads as one unsplit line.
      whole = it->second.first + line.substr(end + 9);
      first_line = it->second.second;
      unfinished.erase(it);
    } else if (line.size() >= kUnfinished.size() &&
               line.compare(line.size() - kUnfinished.size(), kUnfinished.size(), kUnfinished) == 0) {
      // A second unfinished call of the same process before its resumption replaces the first.
      unfinished[pid] = {line.substr(0, line.size() - kUnfinished.size()), number};
      continue;
    } else {
      whole = line;
    }
    SysCall call;
    // Lines that hold no finished call are skipped without error.
    if (!parse_call_line(whole, &call)) continue;
    call.line = first_line;
    calls->push_back(std::move(call));
  }
  // Unfinished calls never resumed are dropped, and a file with no calls still succeeds.
  return true;
}

std::string describe_call(const SysCall& call) {
  // Each argument is shown by the first decoder that accepts it: text, then buffer vector, then
  // descriptor with path, else as printed, all shortened.
  std::string out = call.name + "(";
  for (std::size_t k = 0; k < call.args.size(); ++k) {
    if (k > 0) out += ", ";
    const std::string& a = call.args[k];
    std::string bytes;
    int fd = 0;
    if (decode_text(a, &bytes)) {
      out += "\"" + shorten(bytes, 60) + "\"";
    } else if (a.find("iov_base") != std::string::npos && decode_iovecs(a, &bytes)) {
      out += "[\"" + shorten(bytes, 40) + "\"]";
    } else if (a.find('<') != std::string::npos && decode_fd(a, &fd, &bytes)) {
      out += (fd == -100 ? std::string("AT_FDCWD") : std::to_string(fd)) + "<" + shorten(bytes, 100) + ">";
    } else {
      out += shorten(a, 60);
    }
  }
  out += ") = " + std::to_string(call.result);
  return out;
}

}  // namespace crash
