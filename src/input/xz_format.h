#ifndef TOLVEX_INPUT_XZ_FORMAT_H_
#define TOLVEX_INPUT_XZ_FORMAT_H_

// The xz format (liblzma), as `compresscmd xz` in logrotate makes it, for
// DecompressingSource.

#include <string_view>

#include "input/decompressing_source.h"

namespace tolvex {

/// The six bytes every xz stream starts with.
inline constexpr std::string_view kXzMagic{"\xfd\x37\x7a\x58\x5a\x00", 6};

/// xz streams, decoded by liblzma with every check verified; zero bytes of
/// stream padding may stand between them, as xzcat allows.
const CompressedFormat& XzFormat();

}  // namespace tolvex

#endif  // TOLVEX_INPUT_XZ_FORMAT_H_
