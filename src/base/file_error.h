#ifndef TOLVEX_BASE_FILE_ERROR_H_
#define TOLVEX_BASE_FILE_ERROR_H_

// Why a file failed the run, as the second line of the failure's message
// gives it: "nodir/sub/week.txt: No such file or directory".

#include <string>
#include <string_view>
#include <utility>

namespace tolvex {

/// Why a file could not be opened, read or written: the system's error
/// number, where a call of the system refused (shown in the system's words,
/// "No space left on device"), or, where the program itself found what is
/// wrong (damage in a compressed log, a file cut short under its reader),
/// that in words of its own. Empty when nothing failed, or when the thing
/// that failed cannot say why.
class FileError {
 public:
  FileError() = default;
  /// The system's error `number` (errno); 0 gives an empty one.
  static FileError OfSystem(int number) {
    FileError error;
    error.number_ = number;
    return error;
  }
  static FileError InWords(std::string words) {
    FileError error;
    error.words_ = std::move(words);
    return error;
  }

  bool empty() const { return number_ == 0 && words_.empty(); }
  /// The system's error number; 0 for one in words.
  int number() const { return number_; }
  /// The system's text for the number, or the words.
  std::string Text() const;

  friend bool operator==(const FileError&, const FileError&) = default;

 private:
  int number_ = 0;
  std::string words_;
};

/// A file shorter than when it was opened, or than what was read of it (a
/// copy-and-truncate rotation under the reader): what the file holds now is
/// not what was being read.
FileError CutShortWhileRead();
/// A name holding a NUL byte, which names no file: the system would see only
/// the part before it.
FileError NulInName();
/// A destination that is one of the files the run reads (the log, the
/// configuration), by whatever name.
FileError FileTheRunReads();

/// The second line of a failure's message: `path`, ": ", the reason and
/// CR LF; empty when the reason is.
std::string ReasonLine(std::string_view path, const FileError& error);

}  // namespace tolvex

#endif  // TOLVEX_BASE_FILE_ERROR_H_
