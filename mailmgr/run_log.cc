// Zarv's log of an unattended run.
#include "mailmgr/run_log.h"

#include "common/ascii.h"
#include "common/console.h"
#include "common/dosfs.h"
#include "common/log_file.h"

namespace zarv {
namespace {

constexpr char kProgram[] = "Zarv";

// The console's lines not yet ended on each stream. The console calls the log through a
// plain function, so they live here for the run's life.
struct PendingLines {
  std::string output;
  std::string errors;
};
PendingLines g_pending;

void write_line(std::string_view text) {
  const std::string line = log_line_text(text);
  if (line.empty()) return;
  runlog::write(spelled_on_disk(line));
}

void take(std::string_view bytes, bool to_errors) {
  std::string& pending = to_errors ? g_pending.errors : g_pending.output;
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      write_line(pending);
      pending.clear();
    } else {
      pending.push_back(c);
    }
  }
}

// Characters that end a word of a console text: a path in it stands between blanks or
// quotes ("`/srv/out/00640001.MO1'", "'/srv/net/'").
bool ends_word(char c) { return c == ' ' || c == '\t' || c == '\'' || c == '`' || c == '"' || c == '(' || c == ')'; }

// A node address ("100/2", "1:100/5.1") holds digits, ':', '/' and '.' only.
bool is_address(std::string_view word) {
  for (char c : word) {
    if (!ascii::is_digit(c) && c != ':' && c != '/' && c != '.') return false;
  }
  return true;
}

}  // namespace

std::string log_line_text(std::string_view text) {
  std::size_t start = 0, end = text.size();
  while (start < end && ascii::is_space(text[start])) ++start;
  while (end > start && ascii::is_space(text[end - 1])) --end;
  std::string_view line = text.substr(start, end - start);
  bool number_only = !line.empty();
  for (char c : line) number_only = number_only && ascii::is_digit(c);
  return number_only ? std::string() : std::string(line);
}

std::string spelled_on_disk(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (ends_word(text[i])) {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !ends_word(text[end])) ++end;
    std::string_view word = text.substr(i, end - i);
    // An error line's label ends in ':' ("Can't delete /srv/out/x.OUT: No such file").
    std::string_view tail;
    if (word.size() > 1 && word.back() == ':') {
      tail = word.substr(word.size() - 1);
      word.remove_suffix(1);
    }
    bool separated = false;
    for (char c : word) separated = separated || c == '/' || c == '\\';
    if (separated && !is_address(word)) {
      std::string on_disk = dos::resolve(word);
      // A directory keeps its closing separator.
      if (dos::is_separator(word.back()) && (on_disk.empty() || on_disk.back() != '/')) on_disk.push_back('/');
      out += on_disk;
    } else {
      out += word;
    }
    out += tail;
    i = end;
  }
  return out;
}

void log_note(std::string_view text) {
  if (runlog::is_open()) write_line(text);
}

bool log_open() { return runlog::is_open(); }

bool open_run_log(const std::string& path, const std::vector<std::string>& args) {
  g_pending = PendingLines{};
  std::vector<const char*> argv = {kProgram};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  if (!runlog::open(path, kProgram, static_cast<int>(args.size() + 1), argv.data())) return false;
  con_set_tee(take);
  return true;
}

void close_run_log(int status) {
  if (!runlog::is_open()) return;
  con_set_tee(nullptr);
  write_line(g_pending.output);
  write_line(g_pending.errors);
  g_pending = PendingLines{};
  runlog::close(status);
}

}  // namespace zarv
