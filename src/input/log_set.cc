#include "input/log_set.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/text_limit.h"
#include "text/line_date.h"

namespace tolvex {
namespace {

constexpr std::size_t kProbeReadSize = 16384;
// The rest of a compressed file is decompressed in steps of this size.
constexpr std::size_t kDrainReadSize = std::size_t{256} << 10;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Finds the stamp of the first dated line of `text` (up to 0x1A: what
// follows it is not text). False when a read failed.
bool FindFirstStamp(ByteSource& text, LogSetMember& member) {
  // The line being read, up to the longest a reader keeps of a line.
  char line[kMaxText];
  std::size_t line_size = 0;
  bool after_cr = false;
  std::string chunk(kProbeReadSize, '\0');
  for (;;) {
    const std::int64_t n = text.Read(chunk.data(), chunk.size());
    if (n < 0) return false;
    if (n == 0) break;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
      const char c = chunk[i];
      if (c == '\x1a') goto text_ended;
      if (c == '\n' && after_cr) {
        after_cr = false;
        continue;
      }
      after_cr = c == '\r';
      if (IsLineEnd(c)) {
        if (const std::optional<LineDate> date = DateOfLine({line, line_size})) {
          member.first_stamp = date->stamp;
          member.dated = true;
          return true;
        }
        line_size = 0;
      } else if (line_size < kMaxText) {
        line[line_size++] = c;
      }
    }
  }
text_ended:
  // A last line without a line end.
  if (const std::optional<LineDate> date = DateOfLine({line, line_size})) {
    member.first_stamp = date->stamp;
    member.dated = true;
  }
  return true;
}

}  // namespace

bool ReadToEnd(ByteSource& text) {
  const auto buffer = std::make_unique_for_overwrite<char[]>(kDrainReadSize);
  for (;;) {
    const std::int64_t n = text.Read(buffer.get(), kDrainReadSize);
    if (n <= 0) return n == 0;
  }
}

bool IsLogPattern(std::string_view name) {
  return name.find_first_of("*?[") != std::string_view::npos;
}

LogSetProbe ProbeLogSet(FileSystem& files, const std::vector<std::string>& names,
                        const TextOpener& open_text) {
  LogSetProbe probe;
  const auto stop = [&](ReadOutcome outcome, const std::string& name, FileError error) {
    probe.outcome = outcome;
    probe.failed_name = name;
    probe.error = std::move(error);
    return probe;
  };
  for (const std::string& name : names) {
    FileError open_error;
    const std::unique_ptr<ReadFile> file = files.OpenForReading(name, &open_error);
    if (!file) {
      // Gone since the glob (a rotation renamed or removed it), or there
      // and not to be opened.
      return stop(files.IsRegularFile(name) ? ReadOutcome::kCannotOpen : ReadOutcome::kChanged,
                  name, std::move(open_error));
    }
    LogSetMember member{name, file->Id(), file->Size()};
    // A link to a file met before adds nothing: one file counts once.
    if (std::any_of(probe.members.begin(), probe.members.end(),
                    [&](const LogSetMember& m) { return m.id == member.id; })) {
      continue;
    }
    bool compressed = false;
    const std::unique_ptr<ByteSource> text = open_text(*file, name, &compressed);
    // A compressed file without a dated line adds nothing, unless damage
    // made it so (a 0x1A): it is checked to its end.
    if (!FindFirstStamp(*text, member) || (compressed && !member.dated && !ReadToEnd(*text))) {
      return stop(file->Shrank() ? ReadOutcome::kChanged : ReadOutcome::kFailed, name,
                  text->Error());
    }
    probe.members.push_back(std::move(member));
  }
  return probe;
}

LogSetSource::LogSetSource(FileSystem& files, std::vector<LogSetMember> members,
                           PackedDateTime period_start, TextOpener open_text)
    : files_(files),
      members_(std::move(members)),
      period_start_(period_start),
      open_text_(std::move(open_text)) {
  Order();
}

LogSetSource::~LogSetSource() = default;

std::int64_t LogSetSource::Fail(const std::string& name, bool changed, FileError error) {
  if (failed_name_.empty()) {
    failed_name_ = name;
    changed_ = changed;
    error_ = std::move(error);
  }
  current_text_.reset();
  current_file_.reset();
  return -1;
}

void LogSetSource::Order() {
  // A file without a dated line adds nothing.
  std::erase_if(members_, [](const LogSetMember& m) { return !m.dated; });
  std::sort(members_.begin(), members_.end(), [](const LogSetMember& a, const LogSetMember& b) {
    if (a.first_stamp != b.first_stamp) return a.first_stamp < b.first_stamp;
    return a.name < b.name;
  });
  // Every line of a file lies before its successor's first dated line, so a
  // successor that begins at or before the start leaves the file nothing of
  // the period.
  std::size_t first_needed = 0;
  while (first_needed + 1 < members_.size() &&
         members_[first_needed + 1].first_stamp <= period_start_) {
    ++first_needed;
  }
  next_ = first_needed;
}

std::vector<std::string> LogSetSource::ReadOrder() const {
  std::vector<std::string> names;
  for (std::size_t i = next_ - (current_text_ ? 1 : 0); i < members_.size(); ++i) {
    names.push_back(members_[i].name);
  }
  return names;
}

bool LogSetSource::StartNext() {
  current_text_.reset();
  current_file_.reset();
  started_.push_back(next_);
  const LogSetMember& member = members_[next_++];
  starts_.push_back(given_);
  current_name_ = member.name;
  // Opened anew, one file at a time: it must still be the file the probe
  // found, and no shorter. A rotation since renames files, makes a new one
  // under the name, or cuts one (a copy-and-truncate).
  FileError open_error;
  current_file_ = files_.OpenForReading(current_name_, &open_error);
  if (!current_file_) {
    Fail(current_name_, /*changed=*/true, std::move(open_error));
    return false;
  }
  if (current_file_->Id() != member.id) {
    Fail(current_name_, /*changed=*/true,
         FileError::InWords("another file under its name since it was first read"));
    return false;
  }
  if (current_file_->IsRegular() && current_file_->Size() < member.size) {
    Fail(current_name_, /*changed=*/true, CutShortWhileRead());
    return false;
  }
  // What was appended since belongs to the next run, as in a log of one file.
  current_file_->LimitTo(member.size);
  current_text_ = open_text_(*current_file_, current_name_, &current_compressed_);
  current_started_ = false;
  return true;
}

bool LogSetSource::ReadCurrentToEnd() {
  if (!current_text_ || !current_compressed_) return true;
  if (ReadToEnd(*current_text_)) return true;
  Fail(current_name_, current_file_->Shrank(), current_text_->Error());
  return false;
}

std::optional<LogSetSource::LinePlace> LogSetSource::PlaceOf(std::uint64_t offset) {
  std::size_t k = starts_.size();
  while (k > 0 && starts_[k - 1] > offset) --k;
  if (k == 0) return std::nullopt;
  const LogSetMember& member = members_[started_[k - 1]];
  const std::unique_ptr<ReadFile> file = files_.OpenForReading(member.name);
  if (!file) return std::nullopt;
  file->LimitTo(member.size);
  const std::unique_ptr<ByteSource> text = open_text_(*file, member.name, nullptr);
  // The line ends before the byte: CR, LF, and CR LF as one.
  std::uint64_t left = offset - starts_[k - 1];
  std::int64_t line = 1;
  bool after_cr = false;
  char chunk[16384];
  while (left > 0) {
    const std::int64_t n = text->Read(chunk, static_cast<std::size_t>(
                                                 std::min<std::uint64_t>(left, sizeof chunk)));
    if (n <= 0) break;
    for (std::int64_t i = 0; i < n; ++i) {
      const char c = chunk[i];
      if (c == '\r' || (c == '\n' && !after_cr)) ++line;
      after_cr = c == '\r';
    }
    left -= static_cast<std::uint64_t>(n);
  }
  return LinePlace{member.name, line};
}

ReadOutcome LogSetSource::Finish(bool lines_failed, std::uint64_t used) {
  const auto failure = [this] { return changed_ ? ReadOutcome::kChanged : ReadOutcome::kFailed; };
  if (lines_failed) return failure();
  // The file the used bytes ended in: the last that began before them.
  std::size_t started = starts_.size();
  while (started > 0 && starts_[started - 1] >= used) --started;
  // Before it, every file was read to its end (a failure would have ended
  // the set there); after it, what was read ahead was not needed.
  if (started == 0 || started < starts_.size()) return ReadOutcome::kRead;
  if (!failed_name_.empty()) return failure();
  return ReadCurrentToEnd() ? ReadOutcome::kRead : failure();
}

std::int64_t LogSetSource::Read(char* buffer, std::size_t size) {
  if (!failed_name_.empty()) return -1;
  if (size == 0) return 0;
  const std::int64_t n = ReadText(buffer, size);
  if (n > 0) given_ += static_cast<std::uint64_t>(n);
  return n;
}

std::int64_t LogSetSource::ReadText(char* buffer, std::size_t size) {
  for (;;) {
    if (pending_at_ < pending_.size()) {
      const std::size_t n = std::min(size, pending_.size() - pending_at_);
      std::memcpy(buffer, pending_.data() + pending_at_, n);
      pending_at_ += n;
      if (pending_at_ == pending_.size()) {
        pending_.clear();
        pending_at_ = 0;
      }
      last_byte_ = buffer[n - 1];
      return static_cast<std::int64_t>(n);
    }
    if (!current_text_) {
      if (next_ >= members_.size()) return 0;
      if (!StartNext()) return -1;
    }
    std::int64_t n = current_text_->Read(buffer, size);
    if (n < 0) return Fail(current_name_, current_file_->Shrank(), current_text_->Error());
    // 0x1A ends this file's text.
    bool file_ended = n == 0;
    if (n > 0) {
      if (const void* mark = std::memchr(buffer, '\x1a', static_cast<std::size_t>(n))) {
        n = static_cast<const char*>(mark) - buffer;
        file_ended = true;
        // Damage may have made the mark: a compressed file is checked to its
        // end before the set goes on.
        if (!ReadCurrentToEnd()) return -1;
      }
    }
    if (n > 0) {
      // A file that follows one ending in CR and begins with LF: that LF is a
      // line end of its own, as in the file alone, not the rest of a CR LF.
      if (!current_started_ && last_byte_ == '\r' && buffer[0] == '\n') {
        pending_.assign(buffer, static_cast<std::size_t>(n));
        pending_at_ = 0;
        buffer[0] = '\r';
        n = 1;
      }
      current_started_ = true;
      if (pending_.empty()) last_byte_ = buffer[n - 1];
    }
    if (file_ended) {
      current_text_.reset();
      current_file_.reset();
      // The file's last line ends at its end.
      if (current_started_ && !IsLineEnd(pending_.empty() ? last_byte_ : pending_.back())) {
        pending_.append("\n");
      }
    }
    if (n > 0) return n;
  }
}

}  // namespace tolvex
