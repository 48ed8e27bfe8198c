#ifndef TOLVEX_CONFIG_CONFIG_READER_H_
#define TOLVEX_CONFIG_CONFIG_READER_H_

#include <cstddef>
#include <string>

#include "base/console.h"
#include "base/file_system.h"
#include "base/settings.h"

namespace tolvex {

/// The longest configuration read: a larger one is no configuration a sysop
/// wrote, and reading it on would only fill the memory.
inline constexpr std::size_t kMaxConfigBytes = std::size_t{16} << 20;

/// Reads the configuration file at `path` into `settings` and `masks`: the
/// loading line, every keyword up to "complete." or the end, then an empty
/// line. On a file that cannot be opened (a device among them) or read (one
/// past kMaxConfigBytes among them), or on the first wrong line, writes its
/// failure and gives false: a first line that says what failed, and a second
/// that names the file, with the reason ("tolvex.cfg: Is a directory") or
/// the wrong line as grep -n shows it ("tolvex.cfg:2: links-stat maybe"). A
/// pipe or a FIFO is read as a file is. `id` is set to the file's id, so
/// that the run never writes over it.
bool ReadConfiguration(FileSystem& files, const std::string& path, const ConsoleOut& out,
                       Settings& settings, MaskLists& masks, FileId& id);

}  // namespace tolvex

#endif  // TOLVEX_CONFIG_CONFIG_READER_H_
