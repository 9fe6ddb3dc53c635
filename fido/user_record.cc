// The host's user record.
#include "fido/user_record.h"

#include <string>

#include "common/bytes.h"
#include "common/title_case.h"

namespace fido {

// Builds and decodes the 180-byte user record laid out in user_record.h. build_user_record zeroes
// the record, then writes the title-cased name and password and the four fixed values.
// decode_user_record reads the same fields back and counts any nonzero byte outside them, so a
// record can be compared with what the builder writes.
UserRecordResult build_user_record(std::string_view first, std::string_view last,
                                   std::string_view password, UserRecord* record) {
  // Zeroing first means an early return leaves either an all-zero record (name too long) or one
  // holding only the name (password too long).
  record->fill(0);
  std::string name;
  name.append(first).append(" ").append(last);
  // The limit is one under the width so the NUL fits: at most 35 characters, the joining space
  // included, so first "ab" and last "cd" make "ab cd", 5 characters.
  if (name.size() > kUserNameSize - 1) return UserRecordResult::name_too_long;
  title_case(name);
  put_text(record->data() + kUserNameOffset, kUserNameSize, name);

  if (password.size() > kUserPasswordSize - 1) return UserRecordResult::password_too_long;
  std::string pass(password);
  title_case(pass);
  put_text(record->data() + kUserPasswordOffset, kUserPasswordSize, pass);

  put_u16le(record->data() + kUserWord130Offset, kUserWord130Value);
  put_u16le(record->data() + kUserWord140Offset, kUserWord140Value);
  (*record)[kUserByte174Offset] = kUserByte174Value;
  (*record)[kUserByte175Offset] = kUserByte175Value;
  return UserRecordResult::ok;
}

UserRecordFields decode_user_record(const std::uint8_t* bytes) {
  UserRecordFields f;
  f.name = get_text(bytes + kUserNameOffset, kUserNameSize);
  f.password = get_text(bytes + kUserPasswordOffset, kUserPasswordSize);
  f.name_ended = f.name.size() < kUserNameSize;
  f.password_ended = f.password.size() < kUserPasswordSize;
  f.word130 = get_u16le(bytes + kUserWord130Offset);
  f.word140 = get_u16le(bytes + kUserWord140Offset);
  f.byte174 = bytes[kUserByte174Offset];
  f.byte175 = bytes[kUserByte175Offset];
  // Every byte but the texts and the four set values is zero as the record is built.
  auto in = [](std::size_t at, std::size_t offset, std::size_t size) { return at >= offset && at < offset + size; };
  // Only the text characters themselves are excluded, so a nonzero byte after a name's or
  // password's NUL still counts as another byte.
  auto counts = [&](std::size_t at) {
    return !in(at, kUserNameOffset, f.name.size()) && !in(at, kUserPasswordOffset, f.password.size()) &&
           !in(at, kUserWord130Offset, 2) && !in(at, kUserWord140Offset, 2) && at != kUserByte174Offset &&
           at != kUserByte175Offset;
  };
  for (std::size_t at = 0; at < kUserRecordSize; ++at) {
    if (bytes[at] != 0 && counts(at)) {
      if (f.other_bytes == 0) f.first_other = at;
      ++f.other_bytes;
    }
  }
  return f;
}

}  // namespace fido
