// What a file is: told by its content first and by its name second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

enum class DirectoryKind { message_path, nodelist_directory, inbound, holding_area };

// The one rule that tells a directory's kind, from the names of the files in it; the first
// that holds:
//   a stored message (N.MSG)                                       message path
//   a nodelist file (NODELIST.SYS, .IDX, .BBS, OVERSEAS.SYS, .IDX,
//     nodelist.fon, NODELIST.nnn, NODEDIFF.nnn)                    nodelist directory
//   a received file (*.PKT, a bundle of Tuesday to Sunday *.TU? to
//     *.SU?, a mailer's partial file *.dt, *.hr) and no outbound
//     file (packet, attach or request list, no-send name, flag)   inbound
//   anything else, or nothing                                      holding area
DirectoryKind directory_kind(const std::vector<std::string>& names);

// "message path", "nodelist directory", "inbound", "holding area".
const char* directory_kind_text(DirectoryKind kind);

}  // namespace nodedump
