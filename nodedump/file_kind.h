// What a file is: told by its content first and by its name second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nodedump {

enum class FileKind {
  packet,
  packed_message,  // one packed message without a packet header
  stored_message,
  nodelist_sys,
  nodelist_idx,
  user_file,
  parameter_file,
  attach_list,
  request_list,
  mail_archive,
  busy_flag,
  unknown,
};

// Bytes enough from a file's start to tell its kind.
constexpr std::size_t kHeadSize = 512;

// The kind of a file from its first bytes (head: up to kHeadSize of them), its size and its
// bare name.
FileKind file_kind(std::string_view name, const std::uint8_t* head, std::size_t head_size, std::int64_t size);

// By the name alone (unknown when the name says nothing).
FileKind kind_by_name(std::string_view name);

}  // namespace nodedump
