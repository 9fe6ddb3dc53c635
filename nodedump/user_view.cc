// USER.BBS: one 180-byte record per user; a password is shown only when asked for (-p).
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/file_io.h"
#include "fido/user_record.h"
#include "nodedump/report.h"
#include "nodedump/views.h"

namespace nodedump {

// The descriptor belongs to the caller and is not closed here; a trailing part record is kept out
// of the loop and reported once after it.
void show_user_file(DumpState& state, const std::string& path, int fd) {
  const std::int64_t size = io::file_length(fd);
  const auto record_size = static_cast<std::int64_t>(fido::kUserRecordSize);
  // Integer division counts whole records only: 400 bytes with 180-byte records give 2 records and
  // 40 bytes left over.
  const std::int64_t records = size / record_size;
  open_report(state, nullptr, path, "user_file",
              "user file, " + count_text(static_cast<std::uint64_t>(size), "byte", "bytes") + ", " +
                  count_text(static_cast<std::uint64_t>(records), "record", "records"));
  json_fact(state, "size", size);
  std::vector<Problem> problems;
  open_items(state, "records");
  fido::UserRecord record;
  for (std::int64_t k = 0; k < records; ++k) {
    const std::int64_t offset = k * record_size;
    // The first failed read stops the loop, so later records are not shown; errno gives the
    // reason.
    if (!io::read_exact_at(fd, record.data(), record.size(), offset)) {
      problems.push_back({offset, "cannot read at offset " + std::to_string(offset) + ": " + std::strerror(errno)});
      break;
    }
    const fido::UserRecordFields f = fido::decode_user_record(record.data());
    // Without -p the password itself is never written, only whether it is empty.
    std::string password = f.password.empty() ? "none" : "present";
    if (state.settings.passwords) password = shown(f.password);
    open_item(state, "record " + std::to_string(k + 1) + " at offset " + std::to_string(offset) + ": name " +
                         shown(f.name) + ", password " + password);
    json_fact(state, "number", k + 1);
    json_fact(state, "offset", offset);
    json_fact(state, "name", json_text(f.name));
    // JSON always carries "none" or "present"; the password text gets a key of its own only with
    // -p.
    json_fact(state, "password", f.password.empty() ? "none" : "present");
    if (state.settings.passwords) json_fact(state, "password_text", json_text(f.password));
    // True only when all four fields equal their constants; the text line's closing words depend
    // on it.
    const bool as_built = f.word130 == fido::kUserWord130Value && f.word140 == fido::kUserWord140Value &&
                          f.byte174 == fido::kUserByte174Value && f.byte175 == fido::kUserByte175Value;
    const Json values = {{"word130", f.word130}, {"word140", f.word140}, {"byte174", f.byte174}, {"byte175", f.byte175}};
    fact(state, "set_values", values,
         "set values: " + std::to_string(f.word130) + " at offset 130, " + std::to_string(f.word140) +
             " at offset 140, " + std::to_string(f.byte174) + " at offset 174, " + std::to_string(f.byte175) +
             " at offset 175" + (as_built ? " (as Vorl writes them)" : " (Vorl writes 6, 10, 79 and 23)"));
    // Reported only when some byte outside the decoded fields is nonzero.
    if (f.other_bytes > 0) {
      fact(state, "other_bytes", f.other_bytes,
           count_text(f.other_bytes, "other byte is", "other bytes are") + " not zero, the first at offset " +
               std::to_string(f.first_other) + " (written by the host)");
    }
    // An unterminated name or password is one problem for its record but does not stop the loop.
    if (!f.name_ended) {
      problems.push_back({offset, "record " + std::to_string(k + 1) + ": the name at offset " + std::to_string(offset) +
                                      " has no NUL within its 36 bytes"});
    }
    if (!f.password_ended) {
      // The password problem carries the field's own offset: the record's offset plus
      // kUserPasswordOffset.
      const std::int64_t at = offset + static_cast<std::int64_t>(fido::kUserPasswordOffset);
      problems.push_back({at, "record " + std::to_string(k + 1) + ": the password at offset " + std::to_string(at) +
                                  " has no NUL within its 16 bytes"});
    }
    close_item(state);
  }
  close_items(state);
  // Checked after the loop, which an empty file never enters; since 0 % record_size is 0, an empty
  // file gets only this problem.
  if (size == 0) problems.push_back({0, "empty: a user file holds at least one record"});
  // Example: 400 bytes give the cut record at offset 360 with 40 bytes after the last whole
  // record.
  if (size % record_size != 0) {
    problems.push_back({records * record_size, "a record cut off at offset " + std::to_string(size) + ": " +
                                                   std::to_string(size % record_size) + " bytes after the last whole record at offset " +
                                                   std::to_string(records * record_size)});
  }
  close_report(state, problems);
}

}  // namespace nodedump
