#ifndef TOLVEX_TESTS_TESTING_MEMORY_FILE_SYSTEM_H_
#define TOLVEX_TESTS_TESTING_MEMORY_FILE_SYSTEM_H_

// An in-memory file system for whole runs without the disk: files are byte
// strings under full paths, directories are names. It records what was
// opened and created, and can be made to fail as a full disk or a failing
// device would: reads of a file after N bytes, writes after N bytes, and the
// step that puts a written file in place.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/file_system.h"

namespace tolvex::testing {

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

  /// Reads of the file at `path`, from its next opening on, give its first
  /// `bytes` bytes and then an error, as a failing disk does.
  void FailReadsAfter(const std::string& path, std::size_t bytes) { read_limits_[path] = bytes; }
  /// Files written from now on take only this many bytes in all; a write
  /// beyond them stores what fits and fails. A file written in place (see
  /// RefuseNewFilesIn) has its room reserved at Commit: there the whole
  /// report is refused, and the old file stays as it was.
  void FailWritesAfter(std::size_t bytes) { write_limit_ = bytes; }
  /// Putting a written file in place fails from now on (its flush to the disk
  /// or its rename), and leaves the old file as it was.
  void FailCommits() { fail_commits_ = true; }
  /// The directory `path` takes no new file from now on: an existing file in
  /// it is written in place, at Commit, once the whole report is made.
  void RefuseNewFilesIn(const std::string& path) { closed_directories_.insert(path); }

  /// Paths opened for reading and created for writing, in order.
  const std::vector<std::string>& opened() const { return opened_; }
  const std::vector<std::string>& created() const { return created_; }

  std::unique_ptr<ReadFile> OpenForReading(const std::string& path) override;
  std::unique_ptr<ReadFile> OpenStandardInput() override;
  bool IsRegularFile(const std::string& path) override;
  std::vector<std::string> Glob(const std::string& pattern) override;
  std::unique_ptr<WriteFile> CreateForWriting(const std::string& path,
                                              const std::vector<FileId>& keep) override;

 private:
  class PendingFile;
  struct Node {
    std::string bytes;
    std::uint64_t inode;
  };

  std::shared_ptr<Node> Find(const std::string& path) const;
  bool IsDirectory(const std::string& path) const;
  FileId IdOf(const Node& node) const;

  std::map<std::string, std::shared_ptr<Node>> files_;
  std::set<std::string> directories_;
  std::set<std::string> closed_directories_;
  std::map<std::string, std::size_t> read_limits_;
  std::shared_ptr<Node> standard_input_;
  std::uint64_t next_inode_ = 1;
  std::optional<std::size_t> write_limit_;
  bool fail_commits_ = false;
  std::vector<std::string> opened_;
  std::vector<std::string> created_;
};

}  // namespace tolvex::testing

#endif  // TOLVEX_TESTS_TESTING_MEMORY_FILE_SYSTEM_H_
