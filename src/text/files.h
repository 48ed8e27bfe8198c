#ifndef TOLVEX_TEXT_FILES_H_
#define TOLVEX_TEXT_FILES_H_

#include <string>
#include <string_view>

namespace tolvex {

/// Opens a file read-only and without locking, as the configuration and the
/// tosser log are opened; -1 when it cannot be. A directory, an empty name
/// and a name holding a NUL byte count as files that cannot be opened. A FIFO
/// without a writer is opened at once (and then reads as empty) instead of
/// waiting for one.
int OpenForReading(const std::string& path);

/// Writes all of `bytes` to `fd`, going on after short writes and signals;
/// on a non-blocking descriptor that is full it waits until it takes more.
/// False on the first error.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace tolvex

#endif  // TOLVEX_TEXT_FILES_H_
