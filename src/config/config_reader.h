#ifndef TOLVEX_CONFIG_CONFIG_READER_H_
#define TOLVEX_CONFIG_CONFIG_READER_H_

#include <string>

#include "base/console.h"
#include "base/file_system.h"
#include "base/settings.h"

namespace tolvex {

/// Reads the configuration file at `path` into `settings` and `masks`: the
/// loading line, every keyword up to "complete." or the end, then an empty
/// line. On a file that cannot be opened or read, or on the first wrong line,
/// writes its failure and gives false. `id` is set to the file's id, so that
/// the run never writes over it.
bool ReadConfiguration(FileSystem& files, const std::string& path, const ConsoleOut& out,
                       Settings& settings, MaskLists& masks, FileId& id);

}  // namespace tolvex

#endif  // TOLVEX_CONFIG_CONFIG_READER_H_
