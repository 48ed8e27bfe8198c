#ifndef TOLVEX_TESTS_TESTING_MEMORY_FILE_SYSTEM_H_
#define TOLVEX_TESTS_TESTING_MEMORY_FILE_SYSTEM_H_

// An in-memory file system for whole runs without the disk: files are byte
// strings under full paths, directories are names. It records what was
// opened and created, and can be made to fail as a full disk or a failing
// device would: reads of a stretch of a file, writes after N bytes, and the
// step that puts a written file in place. The world can change during a
// run as logrotate and a tosser change it: an action (a rename, a removal,
// a truncation, an append, a new file under a name) runs when a file has
// been opened, or when a reader of it has read so many bytes. What fails
// gives the reason a real disk would give: ENOENT for a missing file or
// directory, ENOTDIR under a file, EISDIR for a directory, and, for the
// faults it is made to have, the error each is given (EACCES, EIO, ENOSPC
// unless said otherwise).

#include <errno.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/file_system.h"

namespace tolvex::testing {

/// The files of a MemoryFileSystem open for reading: now, and the most at once.
struct OpenFileCount {
  std::atomic<int> now{0};
  std::atomic<int> most{0};
};

class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();

  /// Puts a file at `path` (its directories are made too) and gives the path.
  std::string Write(const std::string& path, std::string bytes);
  void MakeDirectory(const std::string& path);
  /// A second name for the file at `existing`, as a hard link gives.
  void Link(const std::string& name, const std::string& existing);
  /// The bytes of the file at `path`; nullopt when there is none.
  std::optional<std::string> Read(const std::string& path) const;
  /// Every file's path, in order.
  std::vector<std::string> Paths() const;
  /// What standard input gives from now on; without it there is none.
  void SetStandardInput(std::string bytes);

  /// A symbolic link: `name` opens whatever `target` names when it is
  /// opened (nothing, when that is gone); Glob lists it while it does.
  void Symlink(const std::string& name, const std::string& target) { symlinks_[name] = target; }
  /// The file at `path` is there, but opening it fails from now on with
  /// the system's `error`, as for a file the run may not read.
  void RefuseOpening(const std::string& path, int error = EACCES) { refused_[path] = error; }
  /// Changes to a file in place, as seen by the readers that have it open:
  /// cut to `size` bytes; `bytes` added at its end.
  void Truncate(const std::string& path, std::size_t size);
  void Append(const std::string& path, const std::string& bytes);
  /// The file at `from` (readers keep it open) moves to `to`, in place of
  /// any file there; removed, it stays only with the readers that have it.
  void Rename(const std::string& from, const std::string& to);
  void Remove(const std::string& path);

  /// Reads of the file at `path`, from its next opening on, give its first
  /// `bytes` bytes and then the system's `error`, as a failing disk does.
  void FailReadsAfter(const std::string& path, std::size_t bytes, int error = EIO) {
    FailReadsBetween(path, bytes, SIZE_MAX, error);
  }
  /// Reads of the bytes [begin, end) of the file at `path` fail with
  /// `error`, from its next opening on; those after the stretch read again,
  /// as a bad stretch of a disk does. A reader that reads on (Read) stops at
  /// the stretch for good; one that reads at places (ReadAt) reads past it.
  void FailReadsBetween(const std::string& path, std::size_t begin, std::size_t end,
                        int error = EIO) {
    read_faults_[path] = {begin, end, error};
  }

  /// Runs `action` right after the `opening`-th opening (from 1) of `path`
  /// for reading has opened it.
  void WhenOpened(const std::string& path, int opening, std::function<void()> action);
  /// Runs `action` once the file opened by the `opening`-th opening of
  /// `path` has given `bytes` bytes to Read: the read that reaches them
  /// stops there, and the action runs before it returns. It runs in the
  /// thread that reads.
  void WhenRead(const std::string& path, int opening, std::size_t bytes,
                std::function<void()> action);
  /// Files written from now on take only this many bytes in all; a write
  /// beyond them stores what fits and fails with `error`. A file written in
  /// place (see RefuseNewFilesIn) has its room reserved at Commit: there the
  /// whole report is refused, and the old file stays as it was.
  void FailWritesAfter(std::size_t bytes, int error = ENOSPC) {
    write_limit_ = bytes;
    write_error_ = error;
  }
  /// Putting a written file in place fails from now on with `error` (its
  /// flush to the disk or its rename), and leaves the old file as it was.
  void FailCommits(int error = EIO) { commit_error_ = error; }
  /// The directory `path` takes no new file from now on: an existing file in
  /// it is written in place, at Commit, once the whole report is made; a new
  /// one fails with `error`.
  void RefuseNewFilesIn(const std::string& path, int error = EACCES) {
    closed_directories_[path] = error;
  }

  /// Paths opened for reading and created for writing, in order.
  const std::vector<std::string>& opened() const { return opened_; }
  /// The most files that were open for reading at once.
  int most_open() const { return open_count_->most; }
  const std::vector<std::string>& created() const { return created_; }

  using FileSystem::CreateForWriting;
  using FileSystem::OpenForReading;
  using FileSystem::OpenStandardInput;
  std::unique_ptr<ReadFile> OpenForReading(const std::string& path, FileError* error) override;
  std::unique_ptr<ReadFile> OpenStandardInput(FileError* error) override;
  bool IsRegularFile(const std::string& path) override;
  std::vector<std::string> Glob(const std::string& pattern) override;
  std::unique_ptr<WriteFile> CreateForWriting(const std::string& path,
                                              const std::vector<FileId>& keep,
                                              FileError* error) override;

 private:
  class PendingFile;
  struct Node {
    std::string bytes;
    std::uint64_t inode;
  };

  struct Stretch {
    std::size_t begin;
    std::size_t end;
    int error;
  };
  struct ReadAction {
    std::size_t bytes;
    std::function<void()> action;
  };

  std::shared_ptr<Node> Find(const std::string& path) const;
  bool IsDirectory(const std::string& path) const;
  // Why there is no file at `path`: ENOTDIR under a file, else ENOENT.
  int MissingError(const std::string& path) const;
  FileId IdOf(const Node& node) const;

  std::map<std::string, std::shared_ptr<Node>> files_;
  std::map<std::string, std::string> symlinks_;
  std::set<std::string> directories_;
  std::map<std::string, int> closed_directories_;  // With the error of a new file.
  std::map<std::string, int> refused_;             // With the error of opening.
  std::map<std::string, Stretch> read_faults_;
  std::map<std::string, int> openings_;  // Of each path, for reading.
  std::shared_ptr<OpenFileCount> open_count_ = std::make_shared<OpenFileCount>();
  std::map<std::pair<std::string, int>, std::vector<std::function<void()>>> open_actions_;
  std::map<std::pair<std::string, int>, std::vector<ReadAction>> read_actions_;
  std::shared_ptr<Node> standard_input_;
  std::uint64_t next_inode_ = 1;
  std::optional<std::size_t> write_limit_;
  int write_error_ = 0;
  int commit_error_ = 0;  // 0: commits succeed.
  std::vector<std::string> opened_;
  std::vector<std::string> created_;
};

}  // namespace tolvex::testing

#endif  // TOLVEX_TESTS_TESTING_MEMORY_FILE_SYSTEM_H_
