#include "testing/memory_file_system.h"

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
  MemoryReadFile(std::shared_ptr<const std::string> bytes, FileId id)
      : bytes_(std::move(bytes)), id_(id) {}

  std::int64_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, bytes_->size() - offset_);
    if (n > 0) std::memcpy(buffer, bytes_->data() + offset_, n);
    offset_ += n;
    return static_cast<std::int64_t>(n);
  }
  FileId Id() const override { return id_; }
  bool IsRegular() const override { return true; }
  std::uint64_t Size() const override { return bytes_->size(); }

 private:
  std::shared_ptr<const std::string> bytes_;  // Shares the file's bytes.
  FileId id_;
  std::size_t offset_ = 0;
};

class MemoryWriteFile : public WriteFile {
 public:
  MemoryWriteFile(std::shared_ptr<std::string> bytes, std::optional<std::size_t> limit,
                  bool fail_close)
      : bytes_(std::move(bytes)), limit_(limit), fail_close_(fail_close) {}

  bool Write(std::string_view data) override {
    std::string& bytes = *bytes_;
    if (limit_ && bytes.size() + data.size() > *limit_) {
      bytes.append(data.substr(0, *limit_ - std::min(*limit_, bytes.size())));
      return false;
    }
    bytes.append(data);
    return true;
  }
  bool Close() override { return !fail_close_; }

 private:
  std::shared_ptr<std::string> bytes_;  // Shares the file's bytes.
  std::optional<std::size_t> limit_;
  bool fail_close_;
};

}  // namespace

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

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::Find(const std::string& path) const {
  const auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second;
}

bool MemoryFileSystem::IsDirectory(const std::string& path) const {
  return directories_.contains(path);
}

std::unique_ptr<ReadFile> MemoryFileSystem::OpenForReading(const std::string& path) {
  opened_.push_back(path);
  const std::shared_ptr<Node> node = Find(path);
  if (!node || path.find('\0') != std::string::npos) return nullptr;
  // The reader shares the node's bytes, which stay alive with it.
  return std::make_unique<MemoryReadFile>(std::shared_ptr<const std::string>(node, &node->bytes),
                                          FileId{kDevice, node->inode});
}

std::unique_ptr<WriteFile> MemoryFileSystem::CreateForWriting(const std::string& path,
                                                              const std::optional<FileId>& keep) {
  created_.push_back(path);
  if (path.empty() || path.find('\0') != std::string::npos || IsDirectory(path) ||
      !IsDirectory(ParentOf(path))) {
    return nullptr;
  }
  std::shared_ptr<Node> node = Find(path);
  if (node && keep && FileId{kDevice, node->inode} == *keep) return nullptr;
  if (!node) {
    node = std::make_shared<Node>(Node{std::string(), next_inode_++});
    files_[path] = node;
  }
  node->bytes.clear();
  return std::make_unique<MemoryWriteFile>(std::shared_ptr<std::string>(node, &node->bytes),
                                           write_limit_, fail_closes_);
}

}  // namespace tolvex::testing
