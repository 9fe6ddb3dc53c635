// The views of each kind of file and directory, each in a file of its own; the run picks one
// by what a file is.
#pragma once

#include <string>

#include "fido/byte_source.h"
#include "nodedump/dump_state.h"
#include "nodedump/file_kind.h"

namespace nodedump {

// message_view.cc: a stored message, and what Zarv would do with it.
void show_stored_message(DumpState& state, const std::string& path, int fd);
// nodelist_view.cc: NODELIST.SYS or NODELIST.IDX (and its partner), or one node through them.
void show_nodelist(DumpState& state, const std::string& path, FileKind kind);
// The same without its records (list_records false): the pair and its verdict, as the view
// of a nodelist directory shows each compiled list in it.
void show_compiled_list(DumpState& state, const std::string& path, FileKind kind, bool list_records);
// user_view.cc: USER.BBS.
void show_user_file(DumpState& state, const std::string& path, int fd);
// parameter_view.cc: the host's parameter file.
void show_parameter_file(DumpState& state, const std::string& path, int fd);
// list_view.cc: an attach list or a request list.
void show_list(DumpState& state, const std::string& path, int fd, FileKind kind);
// busy_flag_view.cc: a mailer's busy flag.
void show_busy_flag(DumpState& state, const std::string& path, int fd);

// Who holds a busy flag: the process its line names ("1234 Zarv"), and whether it still runs.
struct FlagHolder {
  long pid = 0;          // 0: the flag names no process
  bool zarv = false;     // the line is "PID Zarv"
  bool running = false;  // the process runs (or may: it belongs to another user)
};
FlagHolder flag_holder(const std::string& path);
// What the flag means now: "Zarv (process 1234) works on this node; ..." or "left by a
// stopped run of Zarv (process 1234 no longer runs): ...".
std::string flag_holder_text(const FlagHolder& holder);
Json flag_holder_json(const FlagHolder& holder);
// A flag whose process no longer runs.
inline bool left_by_stopped_program(const FlagHolder& holder) { return holder.pid > 0 && !holder.running; }
// archive_view.cc: a mail archive's members, the packets in it read.
void show_archive(DumpState& state, const std::string& path);
// holding_view.cc: a directory as a holding area.
void show_holding_area(DumpState& state, const std::string& path);
// message_path_view.cc: a directory as a message path: what the next Zarv run packs.
void show_message_path(DumpState& state, const std::string& path);
// inbound_view.cc: a directory of files a mailer received.
void show_inbound(DumpState& state, const std::string& path);
// nodelist_view.cc: a nodelist directory without a compiled list: its nodelist files.
void show_nodelist_files(DumpState& state, const std::string& path);

}  // namespace nodedump
