#include "stats/stat_engine.h"

#include <sys/stat.h>
#include <unistd.h>

#include "text/files.h"

namespace tolvex {
namespace {
// Larger than the historic 61,440 bytes: fewer hand-overs between the
// threads; with the reader's own room, a block fills whole 2 MiB pages.
constexpr std::size_t kLogBufferSize = (std::size_t{2} << 20) - LineReader::kStorageOverhead;
// A log no larger than one block (it may still grow while it is read).
constexpr std::size_t kSmallLogBufferSize = 61440;
}  // namespace

std::size_t StatEngine::AddressHash::operator()(const LinkAddress& a) const {
  const auto u = [](std::int32_t v) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(v));
  };
  const std::uint64_t h1 = (u(a.zone) << 32) | u(a.net);
  const std::uint64_t h2 = (u(a.node) << 32) | u(a.point);
  return std::hash<std::uint64_t>{}(h1 * 0x9E3779B97F4A7C15ull ^ h2);
}

StatEngine::StatEngine(Settings& run_settings, const ConsoleOut& console_out, Clock& run_clock)
    : settings(run_settings),
      out(console_out),
      clock(run_clock),
      areas(run_settings.areasSort, /*owns_records=*/true) {}

StatEngine::~StatEngine() {
  log_.reset();
  if (log_fd_ >= 0) ::close(log_fd_);
}

bool StatEngine::OpenLog(const std::string& path) {
  const int fd = OpenForReading(path);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  log_fd_ = fd;
  log_dev_ = st.st_dev;
  log_ino_ = st.st_ino;
  // A regular file larger than one block is read ahead by a second thread; a
  // small log needs no thread, and a pipe or device is read only as the scan
  // asks, so that no thread is left waiting on a writer.
  const bool regular = S_ISREG(st.st_mode);
  const bool large = regular && static_cast<std::uint64_t>(st.st_size) > kLogBufferSize;
  const std::size_t buffer_size = regular && !large ? kSmallLogBufferSize : kLogBufferSize;
  log_ = std::make_unique<LineReader>(fd, buffer_size, large);
  return true;
}

LinkStat& StatEngine::FindOrAddLink(const LinkAddress& address) {
  if (auto it = link_index_.find(address); it != link_index_.end()) return *it->second;
  LinkStat* record = links.Adopt(std::make_unique<LinkStat>(address));
  link_index_.emplace(address, record);
  return *record;
}

AreaStat& StatEngine::FindOrAddArea(std::string_view name) {
  return FindOrAddArea(name, NameIndex<AreaStat>::Hash(name));
}

AreaStat& StatEngine::FindOrAddPaddedArea(std::string_view name) {
  return FindOrAddArea(name, NameIndex<AreaStat>::HashPadded(name));
}

AreaStat& StatEngine::FindOrAddArea(std::string_view name, std::uint64_t hash) {
  if (AreaStat* found = area_index_.Find(name, hash)) return *found;
  AreaStat* record = areas.Adopt(std::make_unique<AreaStat>(name));
  area_index_.Add(hash, record);
  return *record;
}

}  // namespace tolvex
