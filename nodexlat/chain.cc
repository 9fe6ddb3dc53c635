// Choosing the base list and applying the diff chain.
#include "nodexlat/chain.h"

#include <cstdio>
#include <string>
#include <vector>

#include "fido/nodediff.h"
#include "fido/raw_nodelist.h"
#include "nodexlat/inputs.h"
#include "nodexlat/report.h"

namespace nodexlat {

namespace {

// Year and day; a header without a year sorts before every one with a year.
bool older(const fido::NodelistHeader& a, const fido::NodelistHeader& b) {
  // Compares the year first and the day only within the same year, so day 5 of 1996 is newer than
  // day 365 of 1995. Equal dates give false, so neither header counts as older.
  return a.year != b.year ? a.year < b.year : a.day < b.day;
}

// Only the year and the day are compared. The header lines may still differ, and choose_base
// checks that separately.
bool same_date(const fido::NodelistHeader& a, const fido::NodelistHeader& b) {
  return a.year == b.year && a.day == b.day;
}

std::string quoted(std::string_view line) { return "'" + std::string(line) + "'"; }

// Pads to five digits, so a CRC of 1234 reads 01234. A 16-bit value needs at most five digits,
// which with the terminator fits the eight-byte buffer.
std::string five_digits(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%05u", value);
  return text;
}

// Reads an input's text into the list's texts and splits it into lines.
bool load_lines(XlatState* state, const InputFile& input, fido::RawLines* raw) {
  std::string text;
  std::string error;
  if (!load_input(input, &text, &error)) {
    report(input.name + ": cannot be read: " + error);
    return false;
  }
  // The text is stored in the list before it is split, and the split runs on the stored copy. The
  // lines therefore point into text that outlives this function.
  state->list.texts.push_back(std::move(text));
  *raw = fido::split_raw_lines(state->list.texts.back());
  // Bytes after the end-of-file mark only bring a report; the load still succeeds.
  if (raw->bytes_after_end) report(input.name + ": the bytes after its end-of-file mark are not read");
  return true;
}

// Checks the list's CRC against its header line.
int verify_crc(XlatState* state) {
  CurrentList& list = state->list;
  // Cleared first so that a list reached by a later diff never keeps the verified mark of the list
  // before it.
  list.verified = false;
  if (!list.header.has_crc) {
    // A header without a CRC is no error: the chain goes on with the list left unverified.
    report(list.name + ": its header line carries no CRC, so the list is not verified");
    return kExitDone;
  }
  const std::uint16_t crc = fido::nodelist_crc(list.lines);
  if (crc == list.header.crc) {
    list.verified = true;
    return kExitDone;
  }
  const std::string text = list.name + ": CRC mismatch: the header line says " + five_digits(list.header.crc) +
                           ", the list gives " + five_digits(crc);
  // With -k a mismatch is reported and the chain goes on, but the list stays unverified.
  if (state->options.accept_crc_mismatch) {
    report(text + " (accepted with -k)");
    return kExitDone;
  }
  report(text);
  return kExitCrc;
}

// The base: the newest list; two different lists of that date are refused.
int choose_base(XlatState* state, const InputFile** base) {
  *base = nullptr;
  for (const InputFile& input : state->inputs) {
    if (input.kind != fido::RawKind::list) continue;
    // The test is strictly older, so among lists of the same date the first in input order stays
    // the base.
    if (*base == nullptr || older((*base)->header, input.header)) *base = &input;
  }
  if (*base == nullptr) {
    report("no raw nodelist among the inputs");
    return kExitInput;
  }
  // Lists of the base's date are refused only when their header lines differ; the same list given
  // twice passes.
  for (const InputFile& input : state->inputs) {
    if (input.kind != fido::RawKind::list || &input == *base) continue;
    if (same_date(input.header, (*base)->header) && !fido::same_header_line(input.first_line, (*base)->first_line)) {
      report((*base)->name + " and " + input.name + " are two different lists of the same date: " +
             quoted((*base)->first_line) + " and " + quoted(input.first_line));
      return kExitInput;
    }
  }
  // Every other list gets a report, as the same list as the base or as an older one.
  for (const InputFile& input : state->inputs) {
    if (input.kind != fido::RawKind::list || &input == *base) continue;
    report("passed over: " + input.name + (same_date(input.header, (*base)->header) ? ": the same list as " : ": an older list than ") +
           (*base)->name);
  }
  return kExitDone;
}

std::string diff_failure_text(const InputFile& diff, const std::vector<std::string_view>& lines,
                              const fido::DiffFailure& f) {
  const std::string at = diff.name + ":" + std::to_string(f.diff_line) + ": ";
  // diff_line counts from 1. When it lies outside the diff's lines, the command is left out of the
  // text.
  const std::string command = f.diff_line - 1 < lines.size() ? quoted(lines[f.diff_line - 1]) : "";
  const std::string left = std::to_string(f.lines_left);
  switch (f.fault) {
    // These two faults fall through to the last line, which quotes the diff's first line as not
    // applying.
    case fido::DiffFault::none:
    case fido::DiffFault::not_for_this_list:
      break;
    case fido::DiffFault::unknown_command:
      return at + "expected a command A, C or D with a count, found " + command;
    case fido::DiffFault::zero_count:
      return at + command + " has a count of 0";
    case fido::DiffFault::count_too_large:
      return at + command + " has a count above " + std::to_string(fido::kDiffCountMax);
    case fido::DiffFault::past_end_of_list:
      // For example, a command A 3 with 2 lines of the list left gives: NAME:7: 'A 3' goes past
      // the end of the list (2 lines left).
      return at + command + " goes past the end of the list (" + left + " lines left)";
    case fido::DiffFault::past_end_of_diff:
      return at + command + " goes past the end of the diff (" + left + " lines left)";
    case fido::DiffFault::list_left_over:
      return at + "the commands end with " + left + " lines of the list not used";
  }
  return at + "does not apply to " + quoted(lines.empty() ? "" : lines[0]);
}

// The diffs that apply to the list reached: none, one, or several with the same lines.
int find_next_diff(XlatState* state, InputFile** next) {
  *next = nullptr;
  std::vector<InputFile*> found;
  for (InputFile& input : state->inputs) {
    // Only unused diffs whose first line matches the first line of the list reached can apply.
    // That line changes with each applied diff, so this finds the next link of the chain.
    if (input.kind == fido::RawKind::diff && !input.used &&
        fido::same_header_line(input.first_line, state->list.lines[0])) {
      found.push_back(&input);
    }
  }
  if (found.empty()) return kExitDone;
  std::string first_text;
  std::string error;
  // The first diff's text is read only when there is another diff to compare it with.
  if (found.size() > 1 && !load_input(*found[0], &first_text, &error)) {
    report(found[0]->name + ": cannot be read: " + error);
    return kExitInput;
  }
  for (std::size_t i = 1; i < found.size(); ++i) {
    std::string text;
    if (!load_input(*found[i], &text, &error)) {
      report(found[i]->name + ": cannot be read: " + error);
      return kExitInput;
    }
    // The diffs are compared by their split lines. Any difference stops the chain with kExitDiff,
    // since there is no way to choose which one to apply.
    if (fido::split_raw_lines(text).lines != fido::split_raw_lines(first_text).lines) {
      report(found[0]->name + " and " + found[i]->name + " are two different diffs for " +
             quoted(state->list.lines[0]) + "; give one of them");
      return kExitDiff;
    }
    // A duplicate is marked used so that it is neither found again nor reported as not chaining.
    // The first diff is marked used by apply_diff, and only once it applies.
    found[i]->used = true;
    report("passed over: " + found[i]->name + ": the same diff as " + found[0]->name);
  }
  *next = found[0];
  return kExitDone;
}

int apply_diff(XlatState* state, InputFile* diff) {
  fido::RawLines raw;
  // The diff's text is kept in the list's texts, since the lines of the result may point into the
  // diff as well as into the list.
  if (!load_lines(state, *diff, &raw)) return kExitInput;
  std::vector<std::string_view> result;
  fido::DiffFailure failure;
  if (!fido::apply_nodediff(state->list.lines, raw.lines, &result, &failure)) {
    report(diff_failure_text(*diff, raw.lines, failure));
    return kExitDiff;
  }
  fido::NodelistHeader header;
  // The result must start with a header line, because the next diff is looked up by it and the CRC
  // is checked against it.
  if (result.empty() || !fido::parse_nodelist_header(result[0], &header)) {
    report(diff->name + ": the list it makes starts with no header line: " +
           quoted(result.empty() ? "" : result[0]));
    return kExitDiff;
  }
  diff->used = true;
  CurrentList& list = state->list;
  list.lines = std::move(result);
  list.header = header;
  // From here on, reports name the list by the diff that made it.
  list.name = "the list made by " + diff->name;
  list.diffs.push_back(diff->name);
  // Each list the chain reaches is verified in turn; a mismatch without -k ends the chain there.
  return verify_crc(state);
}

}  // namespace

int reach_newest_list(XlatState* state) {
  const InputFile* base = nullptr;
  int status = choose_base(state, &base);
  if (status != kExitDone) return status;

  CurrentList& list = state->list;
  fido::RawLines raw;
  // The base is read in full here; its header was taken from the part read when the inputs were
  // gathered.
  if (!load_lines(state, *base, &raw)) return kExitInput;
  list.lines = std::move(raw.lines);
  list.name = base->name;
  list.base = base->name;
  list.header = base->header;
  // The header is parsed again from the full text. A failure means the file no longer starts as it
  // did when it was classified.
  if (list.lines.empty() || !fido::parse_nodelist_header(list.lines[0], &list.header)) {
    report(base->name + ": changed while it was read");
    return kExitInput;
  }
  status = verify_crc(state);
  if (status != kExitDone) return status;

  // Copied, because list.header changes with each applied diff while the older-diff test must keep
  // using the base's date.
  const fido::NodelistHeader base_header = list.header;
  for (InputFile& input : state->inputs) {
    // A diff's header is that of the list it applies to, so a diff older than the base can never
    // apply. It is marked used so that it is reported once as passed over, and not again as not
    // chaining.
    if (input.kind == fido::RawKind::diff && older(input.header, base_header)) {
      input.used = true;
      report("passed over: " + input.name + ": a diff for an older list than " + base->name);
    }
  }
  // Each pass applies one diff and marks it used. The loop ends when no unused diff matches the
  // list's first line.
  for (;;) {
    InputFile* next = nullptr;
    status = find_next_diff(state, &next);
    if (status != kExitDone) return status;
    if (next == nullptr) break;
    status = apply_diff(state, next);
    if (status != kExitDone) return status;
  }
  status = kExitDone;
  // Every diff still unused is reported, not only the first, before kExitDiff is returned.
  for (const InputFile& input : state->inputs) {
    if (input.kind == fido::RawKind::diff && !input.used) {
      report(input.name + " does not chain: it applies to " + quoted(input.first_line) + ", and the list reached is " +
             quoted(list.lines[0]));
      status = kExitDiff;
    }
  }
  return status;
}

}  // namespace nodexlat
