// The compile pass of both revisions.
#include "nodecomp/compile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/dosfs.h"
#include "common/file_io.h"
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

// Puts the written record file and index in the places of the previous pair together: the
// old files keep second names until both new ones are in place, and a record of the two
// lets the next run finish a replacement that was stopped between them.
void replace_pair(NodelistStreams* streams, const Settings& settings, bool private_records) {
  const long pid = static_cast<long>(getpid());
  const std::string record_path = dos::resolve(settings.record_name);
  const std::string index_path = dos::resolve(settings.index_name);
  std::vector<whole::Part> parts = {
      {record_path, streams->record_temporary, fido::previous_name(record_path, pid), nullptr},
      {index_path, streams->index_temporary, fido::previous_name(index_path, pid), nullptr}};
  const bool replaced = whole::replace_together(parts, fido::swap_record_name(record_path),
                                                output_policy(private_records));
  // Either way the temporaries are gone: in place, or removed.
  streams->record_temporary.clear();
  streams->index_temporary.clear();
  if (!replaced) {
    const std::string label = "Can't replace " + record_path + " and " + index_path;
    error_line(label.c_str());
    fatal("write your files");
  }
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

// The entries of the compiled list in the named record file, the header record not
// counted, in the file's own revision (its header, else the revision built); -1 when there
// is no such file (or something else is in its place).
std::int64_t entries_in(const char* record_name, int revision) {
  const int fd = dos::open_file(record_name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  std::array<std::uint8_t, fido::kSysRecordSize6> head{};
  const std::int64_t size = io::file_length(fd);
  const std::int64_t got = io::read_at(fd, head.data(), head.size(), 0);
  ::close(fd);
  if (size < 0) return -1;
  const int own = fido::sys_header_revision(head.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
  const auto record_size = static_cast<std::int64_t>(fido::sys_record_size(own != 0 ? own : revision));
  return size / record_size > 0 ? size / record_size - 1 : 0;
}

// A list of no entries, or of fewer than half the previous one's, does not replace it: it
// is what a wrong input (an untranslated list, a file of comments) gives.
bool too_few(std::int64_t entries, std::int64_t previous) {
  if (previous <= 0) return false;
  return entries == 0 || entries * 2 < previous;
}

// Removes the written temporaries: the previous files stay as they are.
void drop_outputs(NodelistStreams* streams) {
  for (std::string* temporary : {&streams->index_temporary, &streams->record_temporary}) {
    if (!temporary->empty()) ::unlink(temporary->c_str());
    temporary->clear();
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

PassEnd compile_nodelist(NimbnodeState* state) {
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
    if (settings.write_files) {
      write_entry(*streams, revision, entry);
      ++state->written_entries;
    } else {
      display_entry(entry);
    }
  }

  std::fclose(streams->text);
  streams->text = nullptr;
  PassEnd end = PassEnd::written;
  if (settings.write_files) {
    close_output(&streams->index);
    close_output(&streams->record);
    state->previous_entries = entries_in(settings.record_name, revision);
    if (!settings.keep_going && too_few(state->written_entries, state->previous_entries)) {
      drop_outputs(streams);
      end = PassEnd::previous_kept;
    } else {
      replace_pair(streams, settings, private_records);
    }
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
  return end;
}

}  // namespace nimbnode
