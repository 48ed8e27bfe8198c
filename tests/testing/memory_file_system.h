#ifndef TOLVEX_TESTS_TESTING_MEMORY_FILE_SYSTEM_H_
#define TOLVEX_TESTS_TESTING_MEMORY_FILE_SYSTEM_H_

// An in-memory file system for whole runs without the disk: files are byte
// strings under full paths, directories are names. It records what was
// opened and created, and can be made to fail writes after N bytes or at the
// close, as a full disk or a failing device would.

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
  /// A second name for the file at `existing`, as a link gives.
  void Link(const std::string& name, const std::string& existing);
  /// The bytes of the file at `path`; nullopt when there is none.
  std::optional<std::string> Read(const std::string& path) const;

  /// Files created from now on take only this many bytes in all; a write
  /// beyond them stores what fits and fails.
  void FailWritesAfter(std::size_t bytes) { write_limit_ = bytes; }
  /// Closing a file created from now on reports an error.
  void FailCloses() { fail_closes_ = true; }

  /// Paths opened for reading and created for writing, in order.
  const std::vector<std::string>& opened() const { return opened_; }
  const std::vector<std::string>& created() const { return created_; }

  std::unique_ptr<ReadFile> OpenForReading(const std::string& path) override;
  std::unique_ptr<WriteFile> CreateForWriting(const std::string& path,
                                              const std::optional<FileId>& keep) override;

 private:
  struct Node {
    std::string bytes;
    std::uint64_t inode;
  };

  std::shared_ptr<Node> Find(const std::string& path) const;
  bool IsDirectory(const std::string& path) const;

  std::map<std::string, std::shared_ptr<Node>> files_;
  std::set<std::string> directories_;
  std::uint64_t next_inode_ = 1;
  std::optional<std::size_t> write_limit_;
  bool fail_closes_ = false;
  std::vector<std::string> opened_;
  std::vector<std::string> created_;
};

}  // namespace tolvex::testing

#endif  // TOLVEX_TESTS_TESTING_MEMORY_FILE_SYSTEM_H_
