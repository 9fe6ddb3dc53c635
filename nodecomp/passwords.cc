// The password file: line parser, the list in file order, and the lookup by address.
#include "nodecomp/passwords.h"

#include <cstdio>
#include <new>
#include <string>

#include "common/ascii.h"
#include "common/console.h"
#include "common/dosfs.h"
#include "nodecomp/support.h"
#include "nodecomp/text_input.h"

namespace nimbnode {

namespace {

// The size of the piece buffer handed to read_text_line for each password line.
constexpr std::size_t kLinePiece = 254;
constexpr std::size_t kReadBufferSize = 4096;
// The address word stops after 19 characters even without a space, and the rest of the line
// becomes the password part.
constexpr std::size_t kAddressMax = 19;

// A number: at least one character, all digits but a sign in front; decimal, with the
// sign, wrapping in 16 bits.
bool parse_number(std::string_view text, std::int16_t* value) {
  // Only empty text fails here. A lone sign passes the loop with no digits and gives 0, so "+/-"
  // is read as 0/0.
  if (text.empty()) return false;
  std::size_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
  }
  std::uint16_t v = 0;
  for (; i < text.size(); ++i) {
    if (!ascii::is_digit(text[i])) return false;
    v = static_cast<std::uint16_t>(v * 10 + static_cast<std::uint16_t>(text[i] - '0'));
  }
  // Negation also happens in 16 bits, so "-32769" gives 65536 - 32769 = 32767.
  if (negative) v = static_cast<std::uint16_t>(0u - v);
  *value = static_cast<std::int16_t>(v);
  return true;
}

void reject(const char* why, std::string_view line) {
  std::string text = "parse_pwd: ";
  text += why;
  text += ", entry ignored: ";
  text += line;
  text += '\n';
  error_write(text);
}

}  // namespace

bool parse_pwd(std::string_view line, PasswordRecord* record) {
  // Lines shorter than two bytes, such as "\n" or "x", are dropped without any report.
  if (line.size() < 2) return false;
  // Only the line feed is removed. The reported text keeps any leading space and any other
  // trailing bytes.
  if (line.back() == '\n') line.remove_suffix(1);
  const std::string_view shown = line;
  std::size_t pos = 0;
  while (pos < line.size() && ascii::is_space(line[pos])) ++pos;

  std::size_t word_end = pos;
  while (word_end < line.size() && line[word_end] != ' ' && word_end - pos < kAddressMax) ++word_end;
  std::string_view word = line.substr(pos, word_end - pos);

  // The split is at the first slash, so "1/2/3" leaves "2/3" as the node part, which is rejected.
  std::size_t slash = word.find('/');
  if (slash == std::string_view::npos) {
    reject("Nodes must contain net qualification", shown);
    return false;
  }
  std::int16_t net = 0;
  std::int16_t node = 0;
  if (!parse_number(word.substr(0, slash), &net) || !parse_number(word.substr(slash + 1), &node)) {
    reject("Invalid node number", shown);
    return false;
  }

  *record = PasswordRecord{};
  record->net = net;
  record->node = node;
  std::string_view rest = line.substr(word_end);
  while (!rest.empty() && ascii::is_space(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && ascii::is_space(rest.back())) rest.remove_suffix(1);
  // The password is cut to six characters after trimming, so spaces inside it are kept: "ab
  // cdefgh" becomes "ab cde".
  rest = rest.substr(0, kPasswordMax);
  rest.copy(record->password, rest.size());
  return true;
}

bool load_passwords(const char* name, PasswordList* list) {
  std::FILE* file = dos::open_stream(name, "r");
  if (file == nullptr) return false;
  char buffer[kReadBufferSize];
  TextInput input;
  attach_text_buffer(&input, file, buffer, sizeof buffer);
  char buf[kLinePiece];
  std::size_t length = 0;
  // A read error ends the file as its end would: the passwords read so far stay.
  while (read_text_line(&input, buf, sizeof buf, &length) == LineRead::line) {
    PasswordRecord parsed;
    if (!parse_pwd(std::string_view(buf, length), &parsed)) continue;
    PasswordRecord* record = new (std::nothrow) PasswordRecord(parsed);
    if (record == nullptr) fatal("alloc password record\n");
    // Appending at the tail keeps file order, which is what makes find_password return the first
    // record listed for an address.
    if (list->tail) list->tail->next = record;
    else list->head = record;
    list->tail = record;
  }
  std::fclose(file);
  return true;
}

const char* find_password(const PasswordList& list, std::int16_t net, std::int16_t node) {
  for (const PasswordRecord* r = list.head; r != nullptr; r = r->next) {
    if (r->net == net && r->node == node) return r->password;
  }
  return nullptr;
}

// After the records are freed, head and tail are both reset so the list can be reused or searched
// as empty.
void clear_passwords(PasswordList* list) {
  PasswordRecord* r = list->head;
  while (r != nullptr) {
    PasswordRecord* next = r->next;
    delete r;
    r = next;
  }
  *list = PasswordList{};
}

}  // namespace nimbnode
