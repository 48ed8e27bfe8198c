#include "testing/memory_file_system.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstring>

namespace tolvex::testing {
namespace {

constexpr std::uint64_t kDevice = 1;

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

class MemoryReadFile : public ReadFile {
 public:
  MemoryReadFile(std::shared_ptr<const std::string> bytes, FileId id,
                 std::optional<std::size_t> fail_after)
      : bytes_(std::move(bytes)), id_(id), fail_after_(fail_after) {}

  std::int64_t Read(char* buffer, std::size_t size) override {
    std::size_t end = bytes_->size();
    if (fail_after_) {
      if (offset_ >= *fail_after_) return -1;
      end = std::min(end, *fail_after_);
    }
    const std::size_t n = std::min(size, end - std::min(end, offset_));
    if (n > 0) std::memcpy(buffer, bytes_->data() + offset_, n);
    offset_ += n;
    // The bytes before the failing place come first; the error at the next
    // read, where a disk could not read on.
    if (n == 0 && fail_after_ && end < bytes_->size()) return -1;
    return static_cast<std::int64_t>(n);
  }
  FileId Id() const override { return id_; }
  bool IsRegular() const override { return true; }
  std::uint64_t Size() const override { return bytes_->size(); }
  // The same failing place as Read's, whoever reads first: the bytes before
  // it, then the error.
  std::int64_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    std::size_t end = bytes_->size();
    if (fail_after_) {
      if (offset >= *fail_after_ && *fail_after_ < end) return -1;
      end = std::min(end, *fail_after_);
    }
    if (offset >= end) return 0;
    const std::size_t n = std::min<std::size_t>(size, end - offset);
    std::memcpy(buffer, bytes_->data() + offset, n);
    return static_cast<std::int64_t>(n);
  }

 private:
  std::shared_ptr<const std::string> bytes_;  // Shares the file's bytes.
  FileId id_;
  std::optional<std::size_t> fail_after_;
  std::size_t offset_ = 0;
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
    const std::optional<std::size_t> limit = files_.write_limit_;
    if (!in_place_ && limit && bytes.size() + data.size() > *limit) {
      bytes.append(data.substr(0, *limit - std::min(*limit, bytes.size())));
      return false;
    }
    bytes.append(data);
    return true;
  }

  bool Commit() override {
    if (files_.fail_commits_) return false;
    if (!in_place_) {
      files_.files_[path_] = node_;
      return true;
    }
    const std::optional<std::size_t> limit = files_.write_limit_;
    if (limit && node_->bytes.size() > *limit) return false;
    in_place_->bytes = std::move(node_->bytes);
    return true;
  }

 private:
  MemoryFileSystem& files_;
  std::string path_;
  std::shared_ptr<Node> in_place_;  // The old node written over, or null.
  std::shared_ptr<Node> node_;      // The new bytes.
};

MemoryFileSystem::MemoryFileSystem() { directories_ = {"/", "."}; }

std::string MemoryFileSystem::Write(const std::string& path, std::string bytes) {
  MakeDirectory(ParentOf(path));
  auto node = std::make_shared<Node>(Node{std::move(bytes), next_inode_++});
  files_[path] = node;
  return path;
}

void MemoryFileSystem::MakeDirectory(const std::string& path) {
  for (std::string dir = path; directories_.insert(dir).second; dir = ParentOf(dir)) {
  }
}

void MemoryFileSystem::Link(const std::string& name, const std::string& existing) {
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

std::unique_ptr<ReadFile> MemoryFileSystem::OpenStandardInput() {
  if (!standard_input_) return nullptr;
  return std::make_unique<MemoryReadFile>(
      std::shared_ptr<const std::string>(standard_input_, &standard_input_->bytes),
      IdOf(*standard_input_), std::nullopt);
}

// Every file here is regular.
bool MemoryFileSystem::IsRegularFile(const std::string& path) { return Find(path) != nullptr; }

std::vector<std::string> MemoryFileSystem::Glob(const std::string& pattern) {
  // As glob(3) matches: "*" and "?" do not cross "/", nor match a leading dot.
  std::vector<std::string> paths;
  for (const auto& [path, node] : files_) {
    if (::fnmatch(pattern.c_str(), path.c_str(), FNM_PATHNAME | FNM_PERIOD) == 0) {
      paths.push_back(path);
    }
  }
  return paths;
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::Find(const std::string& path) const {
  const auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second;
}

bool MemoryFileSystem::IsDirectory(const std::string& path) const {
  return directories_.contains(path);
}

FileId MemoryFileSystem::IdOf(const Node& node) const { return {kDevice, node.inode}; }

std::unique_ptr<ReadFile> MemoryFileSystem::OpenForReading(const std::string& path) {
  opened_.push_back(path);
  const std::shared_ptr<Node> node = Find(path);
  if (!node || path.find('\0') != std::string::npos) return nullptr;
  const auto limit = read_limits_.find(path);
  // The reader shares the node's bytes, which stay alive with it.
  return std::make_unique<MemoryReadFile>(
      std::shared_ptr<const std::string>(node, &node->bytes), IdOf(*node),
      limit == read_limits_.end() ? std::nullopt : std::optional<std::size_t>(limit->second));
}

std::unique_ptr<WriteFile> MemoryFileSystem::CreateForWriting(const std::string& path,
                                                              const std::vector<FileId>& keep) {
  created_.push_back(path);
  if (path.empty() || path.find('\0') != std::string::npos || IsDirectory(path) ||
      !IsDirectory(ParentOf(path))) {
    return nullptr;
  }
  std::shared_ptr<Node> old = Find(path);
  if (old && std::find(keep.begin(), keep.end(), IdOf(*old)) != keep.end()) return nullptr;
  if (closed_directories_.contains(ParentOf(path))) {
    if (!old) return nullptr;
    return std::make_unique<PendingFile>(*this, path, std::move(old));
  }
  return std::make_unique<PendingFile>(*this, path, nullptr);
}

}  // namespace tolvex::testing
