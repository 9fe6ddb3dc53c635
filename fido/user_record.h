// The host's user record: 180 bytes, one per user in USER.BBS.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fido {

// Offset  Size  Content
//      0    36  user name, title-cased, NUL-terminated, rest zero
//     36    76  zero
//    112    16  password, title-cased, NUL-terminated, rest zero
//    128     2  zero
//    130     2  16-bit value 6
//    132     8  zero
//    140     2  16-bit value 10
//    142    32  zero
//    174     1  byte value 79
//    175     1  byte value 23
//    176     4  zero
constexpr std::size_t kUserRecordSize = 180;
constexpr std::size_t kUserNameOffset = 0;
constexpr std::size_t kUserNameSize = 36;
constexpr std::size_t kUserPasswordOffset = 112;
constexpr std::size_t kUserPasswordSize = 16;
constexpr std::size_t kUserWord130Offset = 130;
constexpr std::uint16_t kUserWord130Value = 6;
constexpr std::size_t kUserWord140Offset = 140;
constexpr std::uint16_t kUserWord140Value = 10;
constexpr std::size_t kUserByte174Offset = 174;
constexpr std::uint8_t kUserByte174Value = 79;
constexpr std::size_t kUserByte175Offset = 175;
constexpr std::uint8_t kUserByte175Value = 23;

using UserRecord = std::array<std::uint8_t, kUserRecordSize>;

enum class UserRecordResult { ok, name_too_long, password_too_long };

// Builds the record of a first user from the names and password as typed.
UserRecordResult build_user_record(std::string_view first, std::string_view last,
                                   std::string_view password, UserRecord* record);

// A user record's fields as read.
struct UserRecordFields {
  std::string name, password;  // up to their NUL, or the whole width
  bool name_ended = true, password_ended = true;  // the field holds its NUL
  std::uint16_t word130 = 0, word140 = 0;
  std::uint8_t byte174 = 0, byte175 = 0;
  std::size_t other_bytes = 0;  // bytes that are not zero where the record holds zero
  std::size_t first_other = 0;  // the offset of the first of them
};

// Decodes the kUserRecordSize bytes of a record.
UserRecordFields decode_user_record(const std::uint8_t* bytes);

}  // namespace fido
