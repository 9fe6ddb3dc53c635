// NIMBdump's run: the options, the parameter file of -i, then each file or directory in turn.
#include "nodedump/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/console.h"
#include "common/dosfs.h"
#include "common/file_io.h"
#include "common/program_version.h"
#include "fido/outbound_rules.h"
#include "fido/parameter_file.h"
#include "nodedump/file_kind.h"
#include "nodedump/options.h"
#include "nodedump/packet_view.h"
#include "nodedump/report.h"
#include "nodedump/views.h"

namespace nodedump {
namespace {

constexpr char kOwnVersion[] = "1.0";

// A file that cannot be opened or read, or is no file of the node.
void show_unreadable(DumpState& state, const std::string& path, const std::string& why) {
  // The reason is both the heading and the only problem, so the report reads "PATH: why" and
  // always ends malformed.
  open_report(state, nullptr, path, "unknown", why);
  // Offset -1: the problem is tied to no place in the file.
  close_report(state, {{-1, why}});
}

void show_file(DumpState& state, const std::string& path) {
  // Opened exactly as given, not found without regard to case: the file shown is the one
  // named, as every other tool on this host sees it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    show_unreadable(state, path, std::string("cannot open: ") + std::strerror(errno));
    return;
  }
  std::uint8_t head[kHeadSize];
  // Up to kHeadSize bytes from the start go to file_kind; a shorter file gives a smaller got,
  // which is passed on so the kind test sees only bytes actually read.
  const std::int64_t got = io::read_at(fd, head, sizeof head, 0);
  const std::int64_t size = io::file_length(fd);
  // Either failure leaves its errno for the strerror text; the descriptor is still closed before
  // returning.
  if (got < 0 || size < 0) {
    show_unreadable(state, path, std::string("cannot read: ") + std::strerror(errno));
    ::close(fd);
    return;
  }
  // Only the last component goes to file_kind, so the directory part of the path cannot make a
  // name match.
  const std::string name = path.substr(dos::last_component(path));
  switch (file_kind(name, head, static_cast<std::size_t>(got), size)) {
    case FileKind::packet:
      // Views handed the descriptor read from it while it is open; the close after the switch is
      // the only one made here.
      show_packet(state, path, fido::ByteSource{fd}, nullptr);
      break;
    case FileKind::packed_message:
      show_packed_message(state, path, fido::ByteSource{fd});
      break;
    case FileKind::stored_message:
      show_stored_message(state, path, fd);
      break;
    case FileKind::nodelist_sys:
      // The nodelist and archive views get only the path; the descriptor opened here goes unused
      // by them.
      show_nodelist(state, path, FileKind::nodelist_sys);
      break;
    case FileKind::nodelist_idx:
      show_nodelist(state, path, FileKind::nodelist_idx);
      break;
    case FileKind::user_file:
      show_user_file(state, path, fd);
      break;
    case FileKind::parameter_file:
      show_parameter_file(state, path, fd);
      break;
    case FileKind::attach_list:
      show_list(state, path, fd, FileKind::attach_list);
      break;
    case FileKind::request_list:
      show_list(state, path, fd, FileKind::request_list);
      break;
    case FileKind::mail_archive:
      show_archive(state, path);
      break;
    case FileKind::busy_flag:
      show_busy_flag(state, path, fd);
      break;
    case FileKind::unknown:
      // An unknown kind goes through the unreadable report, so it counts as a problem like a
      // failed open.
      show_unreadable(state, path, "no file of the node: told neither by its content nor by its name");
      break;
  }
  ::close(fd);
}

// A nodelist directory: each compiled list in it (NODELIST and OVERSEAS), its pair checked.
bool show_compiled_lists(DumpState& state, const std::string& path) {
  // Set as soon as either stem has a compiled list; false means the directory held neither, and
  // the caller falls back.
  bool shown = false;
  for (const char* stem : {"NODELIST", "OVERSEAS"}) {
    const std::string sys = path + "/" + stem + ".SYS";
    const std::string idx = path + "/" + stem + ".IDX";
    // The .SYS file is preferred; the .IDX file is shown only when that stem has no .SYS, and the
    // name shown is the resolved one.
    if (dos::exists(sys)) show_compiled_list(state, dos::resolve(sys), FileKind::nodelist_sys, false);
    else if (dos::exists(idx)) show_compiled_list(state, dos::resolve(idx), FileKind::nodelist_idx, false);
    else continue;
    shown = true;
  }
  return shown;
}

// A directory, shown as what the one rule of directory kinds tells.
void show_directory(DumpState& state, const std::string& path) {
  // The kind is decided from the listing of every file in the directory; each case returns after
  // its view.
  switch (directory_kind(dos::find_files(path + "/*.*"))) {
    case DirectoryKind::message_path:
      show_message_path(state, path);
      return;
    case DirectoryKind::nodelist_directory:
      // Without a compiled list, its other nodelist files.
      if (!show_compiled_lists(state, path)) show_nodelist_files(state, path);
      return;
    case DirectoryKind::inbound:
      show_inbound(state, path);
      return;
    case DirectoryKind::holding_area:
      show_holding_area(state, path);
      return;
  }
}

// The holding area among the paths: the first directory the rule tells to be one, as on disk.
// The outbounds of other zones and the point directories are found beside and in it.
std::string first_holding_area(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    struct stat st;
    // Paths that fail stat or are no directory are skipped here without a report; show_path
    // reports them in their turn.
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    // The first match wins; any later holding area among the paths is not the one the plans use.
    if (directory_kind(dos::find_files(path + "/*.*")) == DirectoryKind::holding_area) return dos::resolve(path);
  }
  // Empty when no path is a holding area; plan_message then skips its check of whether the node's
  // directory can be made.
  return "";
}

void show_path(DumpState& state, const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a directory is shown as that directory.
  if (::stat(path.c_str(), &st) != 0) {
    show_unreadable(state, path, std::string("cannot open: ") + std::strerror(errno));
  } else if (S_ISDIR(st.st_mode)) {
    show_directory(state, path);
  } else {
    show_file(state, path);
  }
}

}  // namespace

int run_nimbdump(DumpState& state, const std::vector<std::string>& args) {
  std::string why;
  // Help and version print and return before any file is read; a usage error writes why and the
  // usage text to the error stream and returns kExitUsage.
  switch (parse_options(args, &state.settings, &why)) {
    case Parsed::help:
      con_write(kUsage);
      // A failed flush turns even help into kExitProblems.
      return flush_output() ? kExitClean : kExitProblems;
    case Parsed::version:
      std::fputs(nimb::version_text("NIMBdump", kOwnVersion).c_str(), stdout);
      return flush_output() ? kExitClean : kExitProblems;
    case Parsed::usage:
      error_write("NIMBdump: " + why + "\n" + kUsage);
      return kExitUsage;
    case Parsed::run:
      break;
  }
  if (!state.settings.info_file.empty()) {
    // Any failure to read the -i file ends the run with kExitUsage before any report is written;
    // on success have_params tells the plans an own address is known.
    switch (fido::read_parameter_file(state.settings.info_file, &state.params)) {
      case fido::ParameterRead::ok:
        state.have_params = true;
        break;
      case fido::ParameterRead::cannot_open:
        error_write("NIMBdump: -i" + state.settings.info_file + ": cannot open: " + std::strerror(errno) + "\n");
        return kExitUsage;
      case fido::ParameterRead::cannot_read:
        error_write("NIMBdump: -i" + state.settings.info_file + ": shorter than a parameter file (" +
                    std::to_string(fido::kParameterFileSize) + " bytes), or unreadable\n");
        return kExitUsage;
      case fido::ParameterRead::wrong_version:
        error_write("NIMBdump: -i" + state.settings.info_file + ": not version " + std::to_string(fido::kParamVersion) +
                    "\n");
        return kExitUsage;
    }
  }
  if (!state.settings.node_settings_file.empty()) {
    fido::SettingsError error;
    // The node settings file is handled the same way; its error wording comes from
    // settings_error_text.
    if (!fido::read_node_settings(state.settings.node_settings_file, &state.node, &error)) {
      error_write("NIMBdump: " + fido::settings_error_text(error) + "\n");
      return kExitUsage;
    }
  }
  // The output mode is fixed only after every option and file above is read, so earlier errors go
  // to the error stream as plain text.
  state.out.json = state.settings.json;
  // JSON output is one object: a "files" array holding each path's report as an element, then
  // "status".
  if (state.out.json) {
    json_open(state.out, nullptr, false);
    json_open(state.out, "files", true);
  }
  // Found before any path is shown, so every view sees the same holding area, even views of paths
  // listed before it.
  state.holding_area = first_holding_area(state.settings.paths);
  for (const std::string& path : state.settings.paths) show_path(state, path);
  if (state.out.json) {
    json_close(state.out, true);
    // Read after every report has closed, so the status covers all of them; it is read again for
    // the return value.
    json_value(state.out, "status", final_status(state));
    json_close(state.out, false);
  }
  // A flush failure here overrides whatever status the reports gave with kExitProblems.
  if (!flush_output()) {
    error_write(std::string("NIMBdump: cannot write the output: ") + std::strerror(errno) + "\n");
    return kExitProblems;
  }
  return final_status(state);
}

}  // namespace nodedump
