#ifndef TOLVEX_INPUT_ZSTD_FORMAT_H_
#define TOLVEX_INPUT_ZSTD_FORMAT_H_

// The zstd format (libzstd), as `compresscmd zstd` in logrotate makes it, for
// DecompressingSource.

#include <string_view>

#include "input/decompressing_source.h"

namespace tolvex {

/// The four bytes every zstd frame starts with.
inline constexpr std::string_view kZstdMagic = "\x28\xb5\x2f\xfd";

/// zstd frames, decoded by libzstd with their check sums verified. Skippable
/// frames (magic 50 to 5F, 2A 4D 18: what pzstd puts first) are frames too,
/// with no text, as zstdcat reads them. A frame whose window is larger than
/// kMaxDecoderMemory is damage, as zstdcat refuses it without --memory.
const CompressedFormat& ZstdFormat();

}  // namespace tolvex

#endif  // TOLVEX_INPUT_ZSTD_FORMAT_H_
