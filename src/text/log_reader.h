#ifndef TOLVEX_TEXT_LOG_READER_H_
#define TOLVEX_TEXT_LOG_READER_H_

#include <memory>

#include "base/env.h"
#include "base/file_system.h"
#include "text/line_reader.h"

namespace tolvex {

/// The line reader for a tosser log, which `log` must outlive. A regular file
/// larger than one block is read ahead by a second thread in blocks of 2 MiB;
/// a small log needs no thread, and a pipe or device is read only as the scan
/// asks, so that no thread is left waiting on a writer. A tuning with a block
/// size overrides all that.
std::unique_ptr<LineReader> MakeLogReader(ReadFile& log, const ReadTuning& tuning = {});

}  // namespace tolvex

#endif  // TOLVEX_TEXT_LOG_READER_H_
