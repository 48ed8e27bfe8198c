#include "input/log_set.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/text_limit.h"
#include "text/line_date.h"

namespace tolvex {
namespace {

constexpr std::size_t kProbeReadSize = 16384;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

bool IsLogPattern(std::string_view name) {
  return name.find_first_of("*?[") != std::string_view::npos;
}

LogSetSource::LogSetSource(FileSystem& files, std::vector<std::string> names,
                           std::vector<std::unique_ptr<ReadFile>> opened,
                           PackedDateTime period_start, TextOpener open_text)
    : files_(files), period_start_(period_start), open_text_(std::move(open_text)) {
  for (std::size_t i = 0; i < names.size() && i < opened.size(); ++i) {
    Member member;
    member.name = std::move(names[i]);
    member.probe_file = std::move(opened[i]);
    members_.push_back(std::move(member));
  }
}

LogSetSource::~LogSetSource() = default;

std::int64_t LogSetSource::Fail(const std::string& name) {
  if (failed_name_.empty()) failed_name_ = name;
  current_text_.reset();
  current_file_.reset();
  return -1;
}

bool LogSetSource::FindFirstStamp(Member& member) {
  const std::unique_ptr<ByteSource> text = open_text_(*member.probe_file);
  // The line being read, up to the longest a reader keeps of a line.
  char line[kMaxText];
  std::size_t line_size = 0;
  bool after_cr = false;
  std::string chunk(kProbeReadSize, '\0');
  for (;;) {
    const std::int64_t n = text->Read(chunk.data(), chunk.size());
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

bool LogSetSource::Order() {
  ordered_ = true;
  for (Member& member : members_) {
    const bool read = FindFirstStamp(member);
    member.probe_file.reset();
    if (!read) {
      Fail(member.name);
      return false;
    }
  }
  // A file without a dated line adds nothing.
  std::erase_if(members_, [](const Member& m) { return !m.dated; });
  std::sort(members_.begin(), members_.end(), [](const Member& a, const Member& b) {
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
  return true;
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
  if (next_ >= members_.size()) return false;
  current_name_ = members_[next_++].name;
  // Opened anew: the first opening was read up to its first dated line.
  current_file_ = files_.OpenForReading(current_name_);
  if (!current_file_) return false;
  current_text_ = open_text_(*current_file_);
  current_started_ = false;
  return true;
}

std::int64_t LogSetSource::Read(char* buffer, std::size_t size) {
  if (!failed_name_.empty()) return -1;
  if (size == 0) return 0;
  if (!ordered_ && !Order()) return -1;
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
      const bool had_next = next_ < members_.size();
      if (!StartNext()) {
        // A file that went away between its first look and now.
        return had_next ? Fail(current_name_) : 0;
      }
    }
    std::int64_t n = current_text_->Read(buffer, size);
    if (n < 0) return Fail(current_name_);
    // 0x1A ends this file's text.
    bool file_ended = n == 0;
    if (n > 0) {
      if (const void* mark = std::memchr(buffer, '\x1a', static_cast<std::size_t>(n))) {
        n = static_cast<const char*>(mark) - buffer;
        file_ended = true;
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
