// The compile pass of both revisions.
#include "nodecomp/compile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/dosfs.h"
#include "common/whole_file.h"
#include "fido/holding_names.h"
#include "fido/nodelist_record.h"
#include "nodecomp/parser.h"
#include "nodecomp/support.h"
#include "nodecomp/text_input.h"

namespace nimbnode {

namespace {

constexpr char kNodelistFile[] = "NODELIST.BBS";
constexpr std::size_t kBbsBufferSize = 10240;
constexpr std::size_t kIdxBufferSize = 5120;
constexpr std::size_t kSysBufferSize = 10240;
constexpr std::size_t kLinePiece = 253;

// Stream buffers of the pass, released when it ends.
struct PassBuffers {
  char* text = nullptr;
  char* index = nullptr;
  char* record = nullptr;
};

char* allocate_buffer(std::size_t size, const char* failure) {
  char* buffer = static_cast<char*>(std::malloc(size));
  if (buffer == nullptr) fatal(failure);
  return buffer;
}

char* give_buffer(std::FILE* stream, std::size_t size, const char* failure) {
  char* buffer = allocate_buffer(size, failure);
  std::setvbuf(stream, buffer, _IOFBF, size);
  return buffer;
}

// How a compiled file is written: synced, with the old file's mode and group, else private
// where the records carry passwords, else what the directory gives new files.
whole::Policy output_policy(bool private_records) {
  return whole::Policy{whole::Durability::synced, whole::ModeFrom::old_file, private_records ? 0600u : 0666u};
}

// Opens the temporary file that takes the place of the named file at the end of the pass.
std::FILE* create_output(const char* name, bool private_records, std::string* temporary, const char* failure) {
  const std::string final_path = dos::resolve(name);
  *temporary = fido::temporary_name(final_path, static_cast<long>(getpid()));
  int fd = whole::open_temporary(final_path, *temporary, output_policy(private_records));
  if (fd < 0) {
    temporary->clear();
    fatal(failure);
  }
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    ::close(fd);
    fatal(failure);
  }
  return stream;
}

// Puts the written temporary files in the place of the named ones together: the data file
// first, then its index; a failure puts the old ones back.
void replace_with(NodelistStreams* streams, const Settings& settings, bool private_records) {
  const long pid = static_cast<long>(getpid());
  std::vector<whole::Part> parts;
  for (const auto& [temporary, name] : {std::pair{&streams->record_temporary, settings.record_name},
                                        std::pair{&streams->index_temporary, settings.index_name}}) {
    const std::string path = dos::resolve(name);
    parts.push_back(whole::Part{path, *temporary, fido::temporary_name(path + ".old", pid), {}});
  }
  const std::string record = fido::temporary_name(parts[0].path + ".together", pid);
  if (!whole::replace_together(parts, record, output_policy(private_records))) fatal("write your files");
  streams->record_temporary.clear();
  streams->index_temporary.clear();
}

void write_entry(const NodelistStreams& streams, int revision, const fido::NodeEntry& entry) {
  std::array<std::uint8_t, fido::kIdxEntrySize> idx;
  std::array<std::uint8_t, fido::kSysRecordSize6> sys;
  fido::encode_idx_entry(entry, idx.data());
  fido::encode_sys_record(revision, entry, sys.data());
  const std::size_t sys_size = fido::sys_record_size(revision);
  if (fwrite_unlocked(idx.data(), 1, idx.size(), streams.index) != idx.size() ||
      fwrite_unlocked(sys.data(), 1, sys_size, streams.record) != sys_size) {
    fatal("write your files");
  }
}

void display_entry(const fido::NodeEntry& entry) {
  con_printf("%3d/%-4d $%-3d %4d %s, %s, %s\n", entry.net, entry.node, entry.cost, entry.baud,
             reinterpret_cast<const char*>(entry.name.data()), reinterpret_cast<const char*>(entry.phone.data()),
             reinterpret_cast<const char*>(entry.city.data()));
}

// Closes an output stream; what its buffer still holds is written now, and a failure of
// that last write is a failure to write the files.
void close_output(std::FILE** stream) {
  std::FILE* s = *stream;
  *stream = nullptr;
  bool ok = std::ferror(s) == 0;
  if (std::fclose(s) != 0) ok = false;
  if (!ok) fatal("write your files");
}

}  // namespace

void compile_nodelist(NimbnodeState* state) {
  const Settings& settings = state->settings;
  Counters* counters = &state->counters;
  NodelistStreams* streams = &state->streams;
  const int revision = settings.revision;
  if (revision == 6) load_flag_table(&state->flag_table);

  PassBuffers buffers;
  streams->text = dos::open_stream(kNodelistFile, "r");
  if (streams->text == nullptr) fatal("OPEN Nodelist.Bbs");
  buffers.text = allocate_buffer(kBbsBufferSize, "allocate BBS buffer");
  TextInput input;
  attach_text_buffer(&input, streams->text, buffers.text, kBbsBufferSize);

  ParseContext context;
  context.revision = revision;
  context.skip_hubs = settings.skip_hubs;
  context.passwords = &state->passwords;
  context.flag_table = &state->flag_table;
  context.counters = counters;
  context.current_net = 0;

  const bool private_records = revision == 5 && state->passwords_read;
  if (settings.write_files) {
    streams->index = create_output(settings.index_name, private_records, &streams->index_temporary, "CREATE Index");
    buffers.index = give_buffer(streams->index, kIdxBufferSize, "allocate IDX buffer");
    streams->record =
        create_output(settings.record_name, private_records, &streams->record_temporary, "CREATE .Sys file");
    buffers.record = give_buffer(streams->record, kSysBufferSize, "allocate SYS buffer");
    context.current_net = -1;
    write_entry(*streams, revision, fido::header_entry(revision));
  }

  char line[kLinePiece];
  std::size_t length = 0;
  for (;;) {
    LineRead read = read_text_line(&input, line, sizeof line, &length);
    if (read == LineRead::error) fatal("read Nodelist.Bbs");
    if (read == LineRead::end) break;
    fido::NodeEntry entry;
    entry.net = context.current_net;
    if (!parse_line(&context, std::string_view(line, length), &entry)) {
      count(&counters->skipped);
      continue;
    }
    convert_underscores(&entry);
    if (!phone_filter(context, settings, &entry)) {
      count(&counters->skipped);
      continue;
    }
    count(&counters->entries);
    if (settings.write_files) write_entry(*streams, revision, entry);
    else display_entry(entry);
  }

  std::fclose(streams->text);
  streams->text = nullptr;
  if (settings.write_files) {
    close_output(&streams->index);
    close_output(&streams->record);
    replace_with(streams, settings, private_records);
  }
  // Only a pass that ends well makes its files' attributes normal.
  dos::set_normal(kNodelistFile);
  if (settings.write_files) {
    dos::set_normal(settings.index_name);
    dos::set_normal(settings.record_name);
  }
  std::free(buffers.text);
  std::free(buffers.index);
  std::free(buffers.record);
}

}  // namespace nimbnode
