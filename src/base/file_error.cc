#include "base/file_error.h"

#include <cstring>

namespace tolvex {

std::string FileError::Text() const {
  // The run never sets a locale: the texts are the C library's own, as cat
  // and cp print them.
  return number_ != 0 ? std::string(std::strerror(number_)) : words_;
}

FileError CutShortWhileRead() { return FileError::InWords("cut short while it was read"); }

FileError NulInName() { return FileError::InWords("the name holds a NUL byte"); }

FileError FileTheRunReads() {
  return FileError::InWords("a file this run reads (the log or the configuration)");
}

std::string ReasonLine(std::string_view path, const FileError& error) {
  if (error.empty()) return {};
  return std::string(path) + ": " + error.Text() + "\r\n";
}

}  // namespace tolvex
