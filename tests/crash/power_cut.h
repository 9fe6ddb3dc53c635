// The power-cut simulator's disk: the node's files replayed from a trace of a run, with what a
// power cut at any point of the run may leave on disk.
//
// What it models. Inodes with their contents, and directories that map names to inodes,
// starting from the node's files before the run. Every call of the trace that changes a file
// of the node is replayed in order onto three things: the files as the programs see them
// ("now"), the files as they are on disk for sure ("durable"), and the calls made since that
// are not yet on disk ("pending"). Two kinds of pending call:
//   data   a write (write, pwrite64, writev, pwritev, at its offset or at the end for a
//          descriptor opened to append) or a truncation (ftruncate, truncate, an open with
//          O_TRUNC) of one inode; a file's size changes with them and with nothing else
//   names  a creation (open with O_CREAT of a missing name, mkdir), a rename (flags kept:
//          RENAME_NOREPLACE), a link, an unlink or an rmdir: names set or removed in
//          directories
// fsync or fdatasync of a file makes that inode's data durable (not its name); fsync of a
// directory makes the name calls in it durable, with the earlier name calls of every other
// directory those calls touch (a rename out of a directory that was not synced); syncfs and
// sync make everything durable. A power cut after the K-th call leaves: everything durable;
// of each inode's pending data calls a prefix (its own writes in order, any length); of the
// pending name calls any subset, applied in their order, a call that no longer applies skipped
// (a rename whose source is not there, a creation, a link or a RENAME_NOREPLACE over a name
// that is there, an unlink of a name that is not that inode's, an rmdir of a directory that
// is not empty).
//
// What it does not model. No ordering of one file system's journal is assumed: not ext4's
// data=ordered (data written before the rename that shows it), not a commit of every earlier
// call at an fsync. Writes are whole calls: a write is there whole or not at all (no torn
// sectors), and a file's later write is never there without its earlier ones. Metadata
// beyond names and contents (modes, owners, times) is not kept: files come back 0644,
// directories 0755; inode numbers are new unless the state's files are put into the inodes the
// node's files had before the run (pooled_files), and change times are always new. Files
// outside the node (the tracer's, /proc, /dev, the libraries) are
// left out; a call that would carry bytes into the node from outside it, and a call the model
// does not know (a symlink, copy_file_range, fallocate, RENAME_EXCHANGE) on a file of the
// node, is an error of the replay, not a guess.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/crash/fs_trace.h"

namespace crash {

struct Inode {
  bool dir = false;
  std::string data;                                 // a file's bytes
  std::map<std::string, int> entries;               // a directory's names
  std::set<std::pair<int, std::string>> names;      // where it is named: directory, name
};

enum class NameCall { create, mkdir, link, rename, unlink, rmdir };

struct PendingCall {
  int step = 0;                 // the step that made it (power_cut_steps counts from 1)
  int line = 0;                 // its line in the trace
  bool data = false;
  int inode = -1;               // data: the inode written; names: the inode named
  bool truncate = false;        // data: a truncation to offset
  long long offset = 0;
  std::string bytes;
  NameCall call = NameCall::create;
  int dir = -1;                 // names: the directory where a name is set or removed
  std::string name;
  int from_dir = -1;            // a rename's source
  std::string from_name;
  bool replace = false;         // a rename that may replace a name that is there
  int replaced = -1;            // the inode a rename replaced, when it did
  long long size_before = 0;    // a truncation: the file's size before it
};

// An open descriptor of a traced process.
struct OpenFile {
  int inode = -1;  // -1: a file outside the node
  long long position = 0;
  bool append = false;
};

struct Disk {
  std::string root;                       // the node's directory as the trace names it
  int base_inodes = 0;                    // inodes the node held before the run
  std::vector<std::string> base_paths;    // of each of those a file's path in the node before
  std::vector<Inode> now;
  std::vector<Inode> durable;
  std::vector<PendingCall> pending;
  std::map<std::pair<long, int>, OpenFile> files;
  std::map<long, std::string> cwd;
  int steps = 0;                          // calls that changed the node or made it durable
  std::vector<std::string> errors;        // calls the model cannot replay
};

// What a call did to the node.
enum class StepKind { none, change, sync };

// The node's files in base (a copy of the node before the run) as the disk at the start of the
// run, the node being at root in the trace; false with a reason when base cannot be read.
bool load_disk(const std::string& base, const std::string& root, Disk* disk, std::string* why);

// Replays one call of the trace; the calls it added to pending are at the end of it.
StepKind replay_call(Disk* disk, const SysCall& call);

// The path of an inode in the "now" view (its first name), or "" when it has none.
std::string path_of(const Disk& disk, int inode);

// The choices a power cut makes over the pending calls: keep[i] for disk.pending[i]; of an
// inode's data calls, those up to the first not kept.
struct Cut {
  std::vector<bool> keep;
};

// The states tried at a point.
enum class CutKind { kept, lost, worst, random };

// A cut of the pending calls: kept every one, lost every one, the worst for mail (writes into
// the message path's *.MSG and every unlink and rmdir kept; every other write, creation,
// rename and link lost), or random from the seed (each inode's data a prefix of random
// length, each name call kept with even odds).
Cut make_cut(const Disk& disk, CutKind kind, unsigned seed);

// The files a cut leaves: the durable view with the kept calls applied.
std::vector<Inode> cut_view(const Disk& disk, const Cut& cut);

// FNV-1a of every name and content of a view, for telling repeated states apart.
std::uint64_t view_hash(const std::vector<Inode>& view);

// Writes a view under dir (which must not exist): directories, files, hard links.
bool write_view(const std::vector<Inode>& view, const std::string& dir, std::string* why);

// The files of a view that the node held before the run, for keeping their inodes: one pair
// per name, the path under root and the path of the same file before the run under pool (a
// tree of hard links to the node's files, made before the traced run: the inode numbers the
// run saw). A program that knows a file by its inode number finds it again when the state's
// file is put into that inode (crash_check adopt).
std::vector<std::pair<std::string, std::string>> pooled_files(const Disk& disk, const std::vector<Inode>& view,
                                                              const std::string& root, const std::string& pool);

// Puts each file named first in a pair into the inode of the file named second: its bytes
// written there, then that inode linked in its place. False with a reason.
bool adopt_files(const std::vector<std::pair<std::string, std::string>>& files, std::string* why);

// The differences between a view and the files under dir (at most limit lines).
std::vector<std::string> compare_view(const std::vector<Inode>& view, const std::string& dir, std::size_t limit);

}  // namespace crash
