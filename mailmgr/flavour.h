// Holding-area maintenance: flavour changes by renaming, no-send names given back, and the
// merging of packets and attach lists whose new name is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mailmgr/node_address.h"
#include "mailmgr/packet.h"

// Targets of change_flavour besides the flavour letters C, H and D.
constexpr char kToNormal = 'o';    // packets become OUT, attach lists FLO
constexpr char kRestoreMode = 'O';  // no-send names get their names back

// A holding-area file name: eight hex digits (net, node), a dot and a three-letter extension.
// False for any other name.
bool parse_holding_name(std::string_view name, NodeAddress& address, std::string_view& extension);

// The console word of a flavour change target ("CRASH  ", "HOLD   ", "DIRECT ", "UNDO   ").
const char* flavour_word(char flavour);

// Renames every holding-area file that matches the pattern (a bare name pattern) to the
// target flavour, or gives no-send files their names back in restore mode, merging into a
// file of the new name that exists already. With announce, prints the framing lines of the
// normalizing and no line per file; otherwise a line per file.
void change_flavour(const std::string& holding, std::string_view pattern, char flavour, bool announce);

// Changes one file of the holding area (a bare name) as change_flavour does. True when it
// was renamed or merged; renamed is then its new bare name, or empty after a merge.
bool change_file_flavour(const std::string& holding, const std::string& name, char flavour, bool announce,
                         std::string& renamed);

// Appends the old attach list to the new one and deletes the old. False when nothing was
// merged (both lists stay as they were).
bool merge_attach_lists(const std::string& old_path, const std::string& new_path);

// Appends the messages and end marker of the old packet to the new one (the old header is
// dropped) and deletes the old packet. The old packet is deleted only after all its bytes
// were written; on any failure both stay as they were and the new one ends with its end
// marker. False when nothing was merged.
// Both merges report an old file that cannot be deleted after its contents were appended
// ("Can't delete PATH: error") and still count it as merged.
bool merge_packets(const std::string& old_path, const std::string& new_path);

// Appends the messages and end marker of the old packet open at in to the open packet, which
// is positioned on its end marker. On failure the packet is cut back to where it was.
bool append_packet_messages(PacketFile& packet, int in);

// Copies the rest of the input to the output through the buffer: 0 when done, -1 on a read
// or write error.
int copy_file_data(int in, int out, std::uint8_t* buffer, std::size_t size);
