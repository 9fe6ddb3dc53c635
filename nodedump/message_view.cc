// Stored messages: the 190-byte header, the text with its kludges marked, and what Zarv
// would do with the message.
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/bytes.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "fido/date_text.h"
#include "fido/outbound_rules.h"
#include "fido/stored_message.h"
#include "nodedump/report.h"
#include "nodedump/text_facts.h"
#include "nodedump/views.h"
#include "nodedump/zarv_plan.h"

namespace nodedump {
namespace {

// How many bytes of message text each read takes.
constexpr std::size_t kTextBlock = 64 * 1024;
// A stored message's text is shown whole up to these limits.
constexpr std::size_t kShownLineBytes = 1024;
// Caps on the text kept for display: kShownLines lines, each cut at kShownLineBytes bytes, passed
// to the TextScan below.
constexpr std::size_t kShownLines = 2000;
constexpr std::uint8_t kNumericDateMark = 0xFF;

// key names the JSON fact, name the text line and problems; offset and width locate the field in
// the raw header.
struct TextField {
  const char* key;
  const char* name;
  std::size_t offset, width;
};

// The three text fields of the header, each shown and checked for a terminating NUL in the same
// way.
const TextField kFields[] = {
    {"from", "from user", fido::kFromUserOffset, fido::kFromUserWidth},
    {"to", "to user", fido::kToUserOffset, fido::kToUserWidth},
    {"subject", "subject", fido::kSubjectOffset, fido::kSubjectWidth},
};

// Shows the date field. Its last byte tells the standard form from the numeric form. It shows both
// the text as stored and what convert_date makes of a copy, which is the date as packed.
void date_facts(DumpState& state, const fido::StoredHeader& h, std::vector<Problem>& problems) {
  const std::uint8_t* field = h.raw.data() + fido::kDateOffset;
  const bool numeric = field[fido::kDateWidth - 1] == kNumericDateMark;
  // The marker takes the field's last byte: the text must end before it.
  const std::size_t room = numeric ? fido::kDateWidth - 1 : fido::kDateWidth;
  const std::string text = get_text(field, room);
  // A text that fills the whole room means no NUL was found within it.
  if (text.size() >= room) {
    problems.push_back({static_cast<std::int64_t>(fido::kDateOffset),
                        "the date at offset 144 has no NUL within its " + std::to_string(room) + " bytes"});
  }
  std::uint8_t converted[fido::kDateWidth];
  // Conversion works on a copy, so the text line still shows the field as stored.
  std::memcpy(converted, field, sizeof converted);
  const bool converts = fido::convert_date(converted);
  const std::string packed = get_text(converted, fido::kDateWidth);
  std::string line = "date: " + shown(text);
  if (numeric) {
    line += converts ? " (the host's numeric form); packed as " + shown(packed)
                     : " (marked as the numeric form, but does not read as one: packed as it is)";
  } else {
    line += " (standard form)";
  }
  fact(state, "date", json_text(text), line);
  json_fact(state, "date_form", numeric ? "numeric" : "standard");
  // The converted text is reported only when convert_date succeeded; otherwise the stored text,
  // matching "packed as it is" in the text line.
  json_fact(state, "date_packed", json_text(converts ? packed : text));
}

}  // namespace

// Reads the 190-byte header and stops with a single problem if that read fails or comes up short.
// Otherwise it shows the header fields, scans the text in blocks up to its first NUL, reports any
// bytes after it, and ends with Zarv's plan for the message.
void show_stored_message(DumpState& state, const std::string& path, int fd) {
  const std::int64_t size = io::file_length(fd);
  open_report(state, nullptr, path, "stored_message",
              "stored message, " + count_text(static_cast<std::uint64_t>(size), "byte", "bytes"));
  json_fact(state, "size", size);
  std::vector<Problem> problems;
  fido::StoredHeader h;
  // The header is read from offset 0. A negative result is an error, and errno is read straight
  // after for the message.
  const std::int64_t got = io::read_at(fd, h.raw.data(), h.raw.size(), 0);
  if (got < 0) {
    problems.push_back({0, std::string("cannot read: ") + std::strerror(errno)});
    close_report(state, problems);
    return;
  }
  // A short read gives both the problem's offset and its words; a 100-byte file, for example,
  // reports "header cut off at offset 100".
  if (got < static_cast<std::int64_t>(fido::kStoredHeaderSize)) {
    problems.push_back({got, "header cut off at offset " + std::to_string(got) + ": a stored message header is 190 bytes"});
    close_report(state, problems);
    return;
  }
  for (const TextField& f : kFields) {
    const std::string text = get_text(h.raw.data() + f.offset, f.width);
    std::string line = std::string(f.name) + ": " + shown(text);
    // A text as long as its width had no NUL in the field.
    if (text.size() >= f.width) {
      problems.push_back({static_cast<std::int64_t>(f.offset), std::string("the ") + f.name + " at offset " +
                                                                   std::to_string(f.offset) + " has no NUL within its " +
                                                                   std::to_string(f.width) + " bytes"});
    }
    fact(state, f.key, json_text(text), line);
  }
  date_facts(state, h, problems);
  const fido::NodeAddress from = fido::origin(h);
  const fido::NodeAddress to = fido::destination(h);
  fact(state, "origin", address(from), "origin " + address(from) + ", destination " + address(to));
  json_fact(state, "destination", address(to));
  const std::uint16_t attributes = fido::attributes(h);
  fact(state, "attributes", attributes, "attributes: " + attributes_text(attributes));
  json_fact(state, "attribute_names", attribute_names(attributes));
  const std::uint8_t* raw = h.raw.data();
  // The four 16-bit little-endian counters are read twice: once for the JSON object, once for the
  // text line.
  const Json numbers = {{"times_read", get_u16le(raw + fido::kTimesReadOffset)},
                        {"cost", get_u16le(raw + fido::kMsgCostOffset)},
                        {"reply_to", get_u16le(raw + fido::kReplyToOffset)},
                        {"next_reply", get_u16le(raw + fido::kNextReplyOffset)}};
  fact(state, "numbers", numbers,
       "times read " + std::to_string(get_u16le(raw + fido::kTimesReadOffset)) + ", cost " +
           std::to_string(get_u16le(raw + fido::kMsgCostOffset)) + ", reply to " +
           std::to_string(get_u16le(raw + fido::kReplyToOffset)) + ", next reply " +
           std::to_string(get_u16le(raw + fido::kNextReplyOffset)));

  // The text runs to its first NUL or the end of the file.
  fido::TextScan text;
  text.keep_text = true;
  text.line_limit = kShownLineBytes;
  text.lines_limit = kShownLines;
  std::vector<std::uint8_t> block(kTextBlock);
  // The text begins straight after the 190-byte header.
  std::int64_t at = static_cast<std::int64_t>(fido::kStoredHeaderSize);
  std::int64_t nul_at = -1;
  for (;;) {
    const std::int64_t n = io::read_at(fd, block.data(), block.size(), at);
    if (n < 0) {
      problems.push_back({at, "cannot read at offset " + std::to_string(at) + ": " + std::strerror(errno)});
      break;
    }
    if (n == 0) break;
    // Searches only the bytes actually read. take counts the bytes before the NUL, so neither the
    // NUL nor anything after it is scanned.
    const void* nul = std::memchr(block.data(), 0, static_cast<std::size_t>(n));
    const std::size_t take = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - block.data())
                                 : static_cast<std::size_t>(n);
    fido::scan_text(text, block.data(), take);
    if (nul) {
      // An absolute file offset. For example, a NUL at index 10 of the first block gives 190 + 10
      // = 200.
      nul_at = at + static_cast<std::int64_t>(take);
      break;
    }
    // The loop advances by what was read and ends when a read returns 0 at end of file.
    at += n;
  }
  // Runs on every way out of the loop, including a read error, so the text scanned so far is still
  // reported.
  fido::finish_text(text);
  text_facts(state, text);
  // Bytes left after the NUL: size − nul_at − 1. For example, size 210 and nul_at 200 give 9. This
  // is shown only when some remain.
  if (nul_at >= 0 && nul_at + 1 < size) {
    fact(state, "after_text", size - nul_at - 1,
         count_text(static_cast<std::uint64_t>(size - nul_at - 1), "byte", "bytes") + " after the text's NUL at offset " +
             std::to_string(nul_at) + " (not read by Zarv)");
  }

  // What Zarv does with it, as the first message of its destination in the run.
  const std::string name = path.substr(dos::last_component(path));
  // An empty run: the message is planned as if it were the first of its destination.
  DestinationRun run;
  // As in the message path view, kludges are read only when an own zone is known.
  const fido::MessageKludges kludges = state.node.zone != 0 ? read_message_kludges(fd) : fido::MessageKludges{};
  const MessagePlan plan = plan_message(state, fido::message_number(name), h, kludges, run);
  fact(state, "zarv", plan_json(plan), "Zarv: " + plan_text(state, plan));
  close_report(state, problems);
}

}  // namespace nodedump
