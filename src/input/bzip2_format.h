#ifndef TOLVEX_INPUT_BZIP2_FORMAT_H_
#define TOLVEX_INPUT_BZIP2_FORMAT_H_

// The bzip2 format (libbz2), as `compresscmd bzip2` in logrotate makes it,
// for DecompressingSource.

#include "input/decompressing_source.h"

namespace tolvex {

/// bzip2 streams ("BZh1" to "BZh9": the block size in 100 kB), decoded by
/// libbz2 with the check sums of every block and of the stream verified.
/// The largest block size takes the decoder about 3.5 MiB.
const CompressedFormat& Bzip2Format();

}  // namespace tolvex

#endif  // TOLVEX_INPUT_BZIP2_FORMAT_H_
