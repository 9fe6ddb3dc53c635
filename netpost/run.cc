// NIMBpost's run sequence: options, the node's addresses, the message from the command line
// and standard input, then the message written whole under the next free number.
#include "netpost/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/ascii.h"
#include "common/clock.h"
#include "common/console.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "common/program_version.h"
#include "fido/holding_names.h"
#include "fido/node_address.h"
#include "netpost/numbering.h"
#include "netpost/post_state.h"

namespace netpost {
namespace {

// The version printed with --version, next to the package's version.
constexpr char kOwnVersion[] = "1.0";

// One line on standard error: "NIMBpost: TEXT".
void report(const std::string& text) { error_write(std::string(kProgram) + ": " + text + "\n"); }

// Links a -b letter, in lower case, to the attribute flag it sets.
struct Bit {
  char letter;
  std::uint16_t attribute;
};

constexpr Bit kBits[] = {
    {'c', fido::kAttrCrash},        {'h', fido::kAttrHoldForPickup}, {'k', fido::kAttrKillSent},
    {'f', fido::kAttrFileAttached}, {'r', fido::kAttrFileRequest},   {'p', fido::kAttrPrivate},
};

// Reads the parameter file first, for the own addresses. The node settings are read only with -a;
// otherwise the zone stays 0. Last comes the check that the message path is a directory; run has
// already made it end in a separator.
bool read_settings(PostState& state) {
  const Options& o = state.options;
  switch (fido::read_parameter_file(o.info_file, &state.params)) {
    case fido::ParameterRead::ok:
      break;
    case fido::ParameterRead::cannot_open:
      report("cannot open the parameter file " + o.info_file + ": " + std::strerror(errno));
      return false;
    case fido::ParameterRead::cannot_read:
      report("cannot read the parameter file " + o.info_file + ": it is shorter than a parameter file");
      return false;
    case fido::ParameterRead::wrong_version:
      report("the parameter file " + o.info_file + " is of another version");
      return false;
  }
  if (!o.node_settings_file.empty()) {
    fido::SettingsError error;
    if (!fido::read_node_settings(o.node_settings_file, &state.node, &error)) {
      report(fido::settings_error_text(error));
      return false;
    }
  }
  if (!dos::is_directory(o.message_path)) {
    report("the message path " + o.message_path + " is no directory");
    return false;
  }
  return true;
}

// An address of the command line. Without the own zone an address can name neither a zone nor
// a point: the message would have no line to carry them.
bool read_address(const PostState& state, const std::string& text, const char* option, fido::NodeAddress* address) {
  if (!fido::parse_address(text, address)) {
    report(std::string("expected an address N/M, Z:N/M or Z:N/M.P after ") + option + ", found '" + text + "'");
    return false;
  }
  // Without a known own zone, only a bare N/M address is accepted.
  if (state.node.zone == 0) {
    if (address->zone != 0 || address->point != 0) {
      report(std::string("the address after ") + option + " names a zone or a point: give the node settings file (-a)");
      return false;
    }
    return true;
  }
  // With a known zone, an address given as N/M is taken to be in the own zone; a point is allowed.
  if (address->zone == 0) address->zone = state.node.zone;
  return true;
}

// A text fits when it is shorter than the field, which leaves one byte of the field free. The
// report therefore names width - 1 as the limit.
bool fits(const std::string& text, std::size_t width, const char* what) {
  if (text.size() < width) return true;
  report(std::string("the ") + what + " has " + std::to_string(text.size()) + " characters, more than the " +
         std::to_string(width - 1) + " a message holds");
  return false;
}

// The message's header fields from the options.
bool make_post(PostState& state) {
  const Options& o = state.options;
  Post& p = state.post;
  p.zones = state.node.zone != 0;
  if (!read_address(state, o.destination, "-t", &p.destination)) return false;
  // With no -o, the primary address is used, given the own zone when zones are known.
  if (o.origin.empty()) {
    p.origin = state.params.primary;
    if (p.zones) p.origin.zone = state.node.zone;
  } else {
    if (!read_address(state, o.origin, "-o", &p.origin)) return false;
    // The own-address check compares only net and node, so with zones any point of an own address
    // passes, as long as its zone is the own zone.
    const bool own = fido::is_own_address(state.params, {p.origin.net, p.origin.node}) &&
                     (!p.zones || p.origin.zone == state.node.zone);
    if (!own) {
      report("the address after -o, " + o.origin + ", is none of the node's own addresses");
      return false;
    }
  }
  // Each -b letter is matched without regard to case and ORed into the attributes, which start
  // with the local bit. A repeated letter changes nothing.
  for (char c : o.bits) {
    bool known = false;
    for (const Bit& b : kBits) {
      if (ascii::lower(c) == b.letter) {
        p.attributes = static_cast<std::uint16_t>(p.attributes | b.attribute);
        known = true;
      }
    }
    if (!known) {
      report(std::string("expected message bits from c, h, k, f, r, p after -b, found '") + c + "'");
      return false;
    }
  }
  // A file attach or request needs a subject, since the subject holds the file names.
  if ((p.attributes & (fido::kAttrFileAttached | fido::kAttrFileRequest)) && o.subject.empty()) {
    report("a file attach or request names its files in the subject (-s)");
    return false;
  }
  p.from = o.from;
  p.to = o.to;
  p.subject = o.subject;
  // The && chain reports only the first field that does not fit: the from name first, then the to
  // name, then the subject.
  return fits(p.from, fido::kFromUserWidth, "from user name") && fits(p.to, fido::kToUserWidth, "to user name") &&
         fits(p.subject, fido::kSubjectWidth, "subject");
}

// The text from standard input. 0 when read, otherwise the exit status.
int read_text(Post& post) {
  // Standard input is read whole before the text is converted. A read failure exits with the
  // not-written status; a NUL byte counts as a usage error.
  std::string input;
  if (!io::read_to_end(STDIN_FILENO, &input)) {
    report(std::string("cannot read standard input: ") + std::strerror(errno));
    return kExitNotWritten;
  }
  std::size_t nul_at = 0;
  if (!text_from_input(input, &post.text, &nul_at)) {
    report("standard input holds a NUL byte at offset " + std::to_string(nul_at) + ": a message text cannot hold one");
    return kExitUsage;
  }
  return 0;
}

// Steps run in order: options, settings and header fields, text, then the write. Every usage error
// is found before standard input is read.
int run(PostState& state, const std::vector<std::string>& args) {
  Options& o = state.options;
  std::string error;
  if (!parse_options(args, &o, &error)) {
    report(error);
    error_write(kUsage);
    return kExitUsage;
  }
  if (o.version) {
    con_write(nimb::version_text(kProgram, kOwnVersion));
    return con_flush() ? kExitPosted : kExitUsage;
  }
  if (o.help) {
    con_write(kUsage);
    return con_flush() ? kExitPosted : kExitUsage;
  }
  // back() always has a character here: parse_options refused an empty -m unless --help or
  // --version was given, and both of those have returned already.
  if (!dos::is_separator(o.message_path.back())) o.message_path.push_back('/');
  if (!read_settings(state) || !make_post(state)) return kExitUsage;
  if (const int status = read_text(state.post)) return status;

  // One time is taken for every numbering attempt, so a retry under the next number gets the same
  // date; only the MSGID serial follows the number.
  const std::time_t now = wallclock::now();
  const Post& post = state.post;
  int number = 0;
  // The highest number is looked up once. If another writer takes a number in the meantime,
  // write_numbered moves on to the next one, building the message again for each number it tries.
  const Written written = write_numbered(o.message_path, highest_number(o.message_path), [&](int n) {
    return message_bytes(post, n, now);
  }, &number);
  // number stays 0 when nothing was written, so the path is empty then.
  const std::string path = number > 0 ? fido::message_name(o.message_path, number) : std::string();
  switch (written) {
    case Written::ok:
      break;
    case Written::not_written:
      // ERANGE comes from write_numbered when every number up to 32767 above the highest was
      // taken.
      report(errno == ERANGE ? "no message number above the highest in " + o.message_path + " is free (32767 is the last)"
                             : "cannot write a message in " + o.message_path + ": " + std::strerror(errno) +
                                   "; nothing was written");
      return kExitNotWritten;
    // Here the message exists under its name but may not survive a crash, so the run still ends
    // with the not-written status.
    case Written::not_synced:
      report("wrote " + path + ", but cannot sync its directory: " + std::strerror(errno) +
             "; it may be lost if the system stops now");
      return kExitNotWritten;
  }
  con_printf("Wrote %s for %s\n", path.c_str(), fido::address_text(post.destination).c_str());
  // A failed flush of the confirmation line also ends with the not-written status, even though the
  // message is on disk.
  return con_flush() ? kExitPosted : kExitNotWritten;
}

}  // namespace

// argv[0] is dropped: only the arguments after the program name are parsed.
int run_nimbpost(int argc, char** argv) {
  PostState state;
  return run(state, std::vector<std::string>(argv + 1, argv + argc));
}

}  // namespace netpost
