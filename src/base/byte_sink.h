#ifndef TOLVEX_BASE_BYTE_SINK_H_
#define TOLVEX_BASE_BYTE_SINK_H_

#include <string_view>

#include "base/file_error.h"

namespace tolvex {

/// Somewhere bytes are written to: standard output, standard error, a file.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  /// False when the bytes could not all be written.
  virtual bool Write(std::string_view bytes) = 0;
  /// Why a write failed, once one has; empty when the sink cannot say.
  virtual FileError Error() const { return {}; }
};

}  // namespace tolvex

#endif  // TOLVEX_BASE_BYTE_SINK_H_
