/*
 * Keeps a tree of files in maps, where the bytes of a file sit in a node that its names and open
 * readers share. Putting a new node under a path (Write, Commit of a new file) leaves earlier
 * readers on the old bytes, while changing a node (Truncate, Append, Commit in place) reaches
 * them. OpenForReading hands a reader the faults and read actions set for its path, so these must
 * be set before that opening. CreateForWriting gives a writer whose bytes show under the path only
 * at Commit; it refers back to the file system and must not outlive it.
 */
#include "testing/memory_file_system.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace tolvex::testing {
namespace {

// One device for the whole file system, so two FileIds differ only by inode.
constexpr std::uint64_t kDevice = 1;

// Works on the text of the path alone: "/a/b" gives "/a", "/a" gives "/", and "a" gives ".". "/"
// and "." are their own parents, so a walk upwards must stop at them.
std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A file opened for reading: the bytes of its node as they are now (shared
// with the node, so that a change in place reaches the reader), read as the
// real file system reads a regular file: no more than the size at the
// opening, and a failure once the file is shorter than that.
class MemoryReadFile : public ReadFile {
 public:
  struct Fault {
    std::size_t begin;
    std::size_t end;
    int error;
  };
  using ReadActions = std::vector<std::pair<std::size_t, std::function<void()>>>;

  MemoryReadFile(std::shared_ptr<const std::string> bytes, FileId id, std::optional<Fault> fault,
                 ReadActions actions, std::shared_ptr<OpenFileCount> open_count)
      : bytes_(std::move(bytes)),
        id_(id),
        size_(bytes_->size()),
        limit_(size_),
        fault_(fault),
        actions_(std::move(actions)),
        open_count_(std::move(open_count)) {
    // Read looks only at the next action, so they must be in order of their byte counts. Actions
    // with equal counts run in no promised order.
    std::sort(actions_.begin(), actions_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const int now = ++open_count_->now;
    // Raises `most` to `now` unless it is already as high. A failed exchange reloads `most`, so
    // the loop also ends when another thread has recorded a higher count.
    for (int most = open_count_->most;
         most < now && !open_count_->most.compare_exchange_weak(most, now);) {
    }
  }
  ~MemoryReadFile() override { --open_count_->now; }
  MemoryReadFile(const MemoryReadFile&) = delete;
  MemoryReadFile& operator=(const MemoryReadFile&) = delete;

  // Gives bytes up to the nearest of the limit, the failing stretch and the next action. With 100
  // bytes, a fault at [40, 60) and an action at 10, reads of 64 give 10 (the action runs), then
  // 30, then -1.
  std::int64_t Read(char* buffer, std::size_t size) override {
    if (failed_) return -1;
    if (offset_ >= limit_ || size == 0) return 0;
    // Also keeps the copy below in range: the node still has at least size_ bytes, and limit_ is
    // never above that.
    if (!SizeHolds()) return Fail();
    std::size_t end = limit_;
    if (fault_ && offset_ < fault_->end) {
      // The failing stretch, and the error at the read that meets it.
      if (offset_ >= fault_->begin) {
        KeepError(fault_->error);
        return Fail();
      }
      end = std::min(end, fault_->begin);
    }
    // An action set at 0 bytes would otherwise make this read give 0, which means the end of the
    // file. With offset_ + 1 the read gives one byte and then runs it.
    if (next_action_ < actions_.size())
      end = std::min(end, std::max(actions_[next_action_].first, offset_ + 1));
    const std::size_t n = std::min(size, end - offset_);
    std::memcpy(buffer, bytes_->data() + offset_, n);
    offset_ += n;
    while (next_action_ < actions_.size() && actions_[next_action_].first <= offset_) {
      actions_[next_action_++].second();
    }
    // An action that ran just now may have cut the file. Without this check, a caller that stops
    // once it has the full size would not learn of it.
    if (offset_ == limit_ && !SizeHolds()) return Fail();
    return static_cast<std::int64_t>(n);
  }
  FileId Id() const override { return id_; }
  bool IsRegular() const override { return true; }
  std::uint64_t Size() const override { return size_; }
  // The same failing stretch as Read's; the bytes after it read again.
  std::int64_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    // Bounded by the node's present size, not by limit_ or the size at the opening. With 100 bytes
    // and a fault at [40, 60), a read of 64 at 30 gives 10, at 40 gives -1, and at 60 gives 40. It
    // leaves offset_ and failed_ alone, so it does not disturb Read.
    std::size_t end = bytes_->size();
    if (fault_ && offset < fault_->end && fault_->begin < end) {
      if (offset >= fault_->begin) {
        KeepError(fault_->error);
        return -1;
      }
      end = std::min(end, fault_->begin);
    }
    if (offset >= end) return 0;
    const std::size_t n = std::min<std::size_t>(size, end - offset);
    std::memcpy(buffer, bytes_->data() + offset, n);
    return static_cast<std::int64_t>(n);
  }
  // Only ever lowers the limit; a larger size changes nothing. Size() and the shrink check keep to
  // the size at the opening.
  void LimitTo(std::uint64_t size) override {
    limit_ = std::min<std::size_t>(limit_, static_cast<std::size_t>(size));
  }
  std::uint64_t Limit() const override { return limit_; }
  // Measured from the limit, so bytes held back by LimitTo count too: 100 bytes limited to 60 give
  // true without any append.
  bool Grown() override { return bytes_->size() > limit_; }
  // Once a check has seen the file short, the answer stays false, even if the file grows back
  // later.
  bool SizeHolds() override {
    if (bytes_->size() < size_) shrank_ = true;
    return !shrank_;
  }
  bool Shrank() const override { return shrank_; }
  FileError Error() const override {
    // An error of the disk goes before a shrunken file when both have happened.
    if (const int number = error_.load()) return FileError::OfSystem(number);
    return shrank_ ? CutShortWhileRead() : FileError();
  }

 private:
  std::int64_t Fail() {
    // Makes each later Read fail as well; ReadAt does not look at it.
    failed_ = true;
    return -1;
  }
  // The first error counts; ReadAt may meet the stretch in several threads.
  void KeepError(int number) {
    int none = 0;
    error_.compare_exchange_strong(none, number);
  }

  std::shared_ptr<const std::string> bytes_;  // Shares the file's bytes.
  FileId id_;
  const std::size_t size_;  // At the opening.
  // Where Read ends; at most size_.
  std::size_t limit_;
  std::optional<Fault> fault_;
  ReadActions actions_;  // By the bytes read before each.
  std::size_t next_action_ = 0;
  std::shared_ptr<OpenFileCount> open_count_;
  std::size_t offset_ = 0;
  bool failed_ = false;
  bool shrank_ = false;
  std::atomic<int> error_{0};
};

}  // namespace

// A file being written: a new node, put under its path at Commit (the old
// node, which other names and open readers may share, stays as it was); or,
// in a directory that takes no new file, the old node itself, whose bytes
// are replaced at Commit if the disk has room for the whole report.
class MemoryFileSystem::PendingFile : public WriteFile {
 public:
  // Written in place when `in_place` is the old node, else as a new one.
  PendingFile(MemoryFileSystem& files, std::string path, std::shared_ptr<Node> in_place)
      : files_(files),
        path_(std::move(path)),
        in_place_(std::move(in_place)),
        node_(std::make_shared<Node>(Node{std::string(), files.next_inode_++})) {}

  bool Write(std::string_view data) override {
    std::string& bytes = node_->bytes;
    // Asked anew at each write, so a limit set while the file is being written counts from then
    // on.
    const std::optional<std::size_t> limit = files_.write_limit_;
    if (!in_place_ && limit && bytes.size() + data.size() > *limit) {
      // Stores what still fits: with a limit of 10 and 8 bytes held, 5 more store 2. The inner min
      // keeps the subtraction from wrapping when the limit was set below what is already held.
      bytes.append(data.substr(0, *limit - std::min(*limit, bytes.size())));
      return Fail(files_.write_error_);
    }
    bytes.append(data);
    return true;
  }

  bool Commit() override {
    if (files_.commit_error_ != 0) return Fail(files_.commit_error_);
    if (!in_place_) {
      // If the path was a symbolic link, the new file hides it, since Find looks in files_ first;
      // the link's target is not touched.
      files_.files_[path_] = node_;
      return true;
    }
    const std::optional<std::size_t> limit = files_.write_limit_;
    if (limit && node_->bytes.size() > *limit) return Fail(files_.write_error_);
    // Replaces the bytes inside the shared node, so its other names and open readers see the
    // report. A reader opened on a longer file then finds it shrunk.
    in_place_->bytes = std::move(node_->bytes);
    return true;
  }

  FileError Error() const override { return FileError::OfSystem(error_); }

 private:
  bool Fail(int number) {
    if (error_ == 0) error_ = number;
    return false;
  }

  MemoryFileSystem& files_;
  std::string path_;
  std::shared_ptr<Node> in_place_;  // The old node written over, or null.
  std::shared_ptr<Node> node_;      // The new bytes.
  int error_ = 0;                   // Of the first write or commit that failed.
};

// The two roots at which each walk up through ParentOf ends.
MemoryFileSystem::MemoryFileSystem() { directories_ = {"/", "."}; }

std::string MemoryFileSystem::Write(const std::string& path, std::string bytes) {
  MakeDirectory(ParentOf(path));
  // A fresh node even when the path exists: readers and hard links of the old file keep its bytes,
  // unlike after Append or Truncate.
  auto node = std::make_shared<Node>(Node{std::move(bytes), next_inode_++});
  files_[path] = node;
  return path;
}

void MemoryFileSystem::MakeDirectory(const std::string& path) {
  // Stops at the first directory already known, whose own parents were added when it was. For a
  // new "/a/b" it adds "/a/b" and "/a", then meets "/".
  for (std::string dir = path; directories_.insert(dir).second; dir = ParentOf(dir)) {
  }
}

void MemoryFileSystem::Link(const std::string& name, const std::string& existing) {
  // Both names hold one node and so one FileId. A change in place shows under both, while Write to
  // one name parts them.
  files_[name] = Find(existing);
}

std::optional<std::string> MemoryFileSystem::Read(const std::string& path) const {
  const std::shared_ptr<Node> node = Find(path);
  if (!node) return std::nullopt;
  return node->bytes;
}

std::vector<std::string> MemoryFileSystem::Paths() const {
  std::vector<std::string> paths;
  for (const auto& [path, node] : files_) paths.push_back(path);
  return paths;
}

void MemoryFileSystem::SetStandardInput(std::string bytes) {
  standard_input_ = std::make_shared<Node>(Node{std::move(bytes), next_inode_++});
}

std::unique_ptr<ReadFile> MemoryFileSystem::OpenStandardInput(FileError* error) {
  if (!standard_input_) {
    // As the system gives it for a process started without standard input.
    if (error != nullptr) *error = FileError::OfSystem(EBADF);
    return nullptr;
  }
  // Each call gives a reader that starts at the first byte of the same node.
  return std::make_unique<MemoryReadFile>(
      std::shared_ptr<const std::string>(standard_input_, &standard_input_->bytes),
      IdOf(*standard_input_), std::nullopt, MemoryReadFile::ReadActions(), open_count_);
}

// Every file here is regular.
bool MemoryFileSystem::IsRegularFile(const std::string& path) { return Find(path) != nullptr; }

std::vector<std::string> MemoryFileSystem::Glob(const std::string& pattern) {
  // As glob(3) matches: "*" and "?" do not cross "/", nor match a leading
  // dot; by name, links that lead to a file among them.
  std::set<std::string> names;
  for (const auto& [path, node] : files_) names.insert(path);
  for (const auto& [path, target] : symlinks_) {
    if (Find(path)) names.insert(path);
  }
  std::vector<std::string> paths;
  for (const std::string& path : names) {
    if (::fnmatch(pattern.c_str(), path.c_str(), FNM_PATHNAME | FNM_PERIOD) == 0) {
      paths.push_back(path);
    }
  }
  return paths;
}

// Follows links by whole names: a target is looked up as it was given, not relative to the link's
// directory, and a link in the middle of a path is not followed. The bound ends a ring of links; a
// file behind 39 links is found, one behind 40 is not.
std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::Find(const std::string& path) const {
  std::string name = path;
  for (int hops = 0; hops < 40; ++hops) {
    const auto it = files_.find(name);
    if (it != files_.end()) return it->second;
    const auto link = symlinks_.find(name);
    if (link == symlinks_.end()) return nullptr;
    name = link->second;
  }
  return nullptr;
}

// Never lengthens the file, which resize alone would do with zero bytes. A missing path is passed
// over.
void MemoryFileSystem::Truncate(const std::string& path, std::size_t size) {
  if (const std::shared_ptr<Node> node = Find(path))
    node->bytes.resize(std::min(size, node->bytes.size()));
}

void MemoryFileSystem::Append(const std::string& path, const std::string& bytes) {
  if (const std::shared_ptr<Node> node = Find(path)) node->bytes += bytes;
}

void MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  const auto it = files_.find(from);
  if (it == files_.end()) return;
  // Held before the erase, so the file is not lost when both names are the same. A symbolic link
  // at `from` is not moved, as only files_ is searched.
  std::shared_ptr<Node> node = it->second;
  files_.erase(it);
  files_[to] = std::move(node);
}

void MemoryFileSystem::Remove(const std::string& path) {
  files_.erase(path);
  symlinks_.erase(path);
}

// Openings are counted by the path as it was asked for, so one through a link counts under the
// link's name. Actions for the same opening run in the order they were added.
void MemoryFileSystem::WhenOpened(const std::string& path, int opening,
                                  std::function<void()> action) {
  open_actions_[{path, opening}].push_back(std::move(action));
}

void MemoryFileSystem::WhenRead(const std::string& path, int opening, std::size_t bytes,
                                std::function<void()> action) {
  // Handed to the reader before the actions of WhenOpened run, so one of those cannot add a read
  // action for the same opening.
  read_actions_[{path, opening}].push_back({bytes, std::move(action)});
}

bool MemoryFileSystem::IsDirectory(const std::string& path) const {
  return directories_.contains(path);
}

int MemoryFileSystem::MissingError(const std::string& path) const {
  // Looks for a file where a directory should be: with a file at "/a", the path "/a/b/c" gives
  // ENOTDIR.
  for (std::string dir = ParentOf(path); dir != "/" && dir != "."; dir = ParentOf(dir)) {
    if (files_.contains(dir)) return ENOTDIR;
  }
  return ENOENT;
}

FileId MemoryFileSystem::IdOf(const Node& node) const { return {kDevice, node.inode}; }

std::unique_ptr<ReadFile> MemoryFileSystem::OpenForReading(const std::string& path,
                                                           FileError* error) {
  // Recorded and counted before the checks, so failed openings count too.
  opened_.push_back(path);
  const int opening = ++openings_[path];
  const std::shared_ptr<Node> node = Find(path);
  std::unique_ptr<ReadFile> file;
  FileError why;
  if (path.find('\0') != std::string::npos) {
    why = NulInName();
  } else if (const auto refused = refused_.find(path); refused != refused_.end()) {
    // A refusal counts only when the file is there; otherwise `why` stays empty and the missing
    // file is reported below.
    if (node) why = FileError::OfSystem(refused->second);
  }
  if (!node && why.empty()) {
    why = FileError::OfSystem(IsDirectory(path) ? EISDIR : MissingError(path));
  }
  if (why.empty()) {
    const auto fault = read_faults_.find(path);
    MemoryReadFile::ReadActions actions;
    if (const auto it = read_actions_.find({path, opening}); it != read_actions_.end()) {
      for (ReadAction& a : it->second) actions.emplace_back(a.bytes, std::move(a.action));
      read_actions_.erase(it);
    }
    // The reader shares the node's bytes, which stay alive with it.
    file = std::make_unique<MemoryReadFile>(
        std::shared_ptr<const std::string>(node, &node->bytes), IdOf(*node),
        fault == read_faults_.end()
            ? std::nullopt
            : std::optional<MemoryReadFile::Fault>(
                  {fault->second.begin, fault->second.end, fault->second.error}),
        std::move(actions), open_count_);
  } else if (error != nullptr) {
    *error = std::move(why);
  }
  // Runs after a failed opening too. The reader has already taken its size, so a truncation here
  // is seen by it as a shrunken file.
  if (const auto it = open_actions_.find({path, opening}); it != open_actions_.end()) {
    // Taken out of the map first, so that an action calling WhenOpened cannot change the list
    // being walked.
    std::vector<std::function<void()>> actions = std::move(it->second);
    open_actions_.erase(it);
    for (const std::function<void()>& action : actions) action();
  }
  return file;
}

std::unique_ptr<WriteFile> MemoryFileSystem::CreateForWriting(const std::string& path,
                                                              const std::vector<FileId>& keep,
                                                              FileError* error) {
  created_.push_back(path);
  const auto refuse = [&](FileError why) -> std::unique_ptr<WriteFile> {
    if (error != nullptr) *error = std::move(why);
    return nullptr;
  };
  if (path.empty()) return refuse(FileError::OfSystem(ENOENT));
  if (path.find('\0') != std::string::npos) return refuse(NulInName());
  if (IsDirectory(path)) return refuse(FileError::OfSystem(EISDIR));
  if (!IsDirectory(ParentOf(path))) return refuse(FileError::OfSystem(MissingError(path)));
  std::shared_ptr<Node> old = Find(path);
  // Compared by FileId, so a file the run reads is also caught under a hard link or a symbolic
  // link. This comes before the closed directory check, as writing in place would overwrite the
  // bytes being read.
  if (old && std::find(keep.begin(), keep.end(), IdOf(*old)) != keep.end()) {
    return refuse(FileTheRunReads());
  }
  if (const auto closed = closed_directories_.find(ParentOf(path));
      closed != closed_directories_.end()) {
    if (!old) return refuse(FileError::OfSystem(closed->second));
    // Given the old node, the writer changes it only at Commit.
    return std::make_unique<PendingFile>(*this, path, std::move(old));
  }
  return std::make_unique<PendingFile>(*this, path, nullptr);
}

}  // namespace tolvex::testing
