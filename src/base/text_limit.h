#ifndef TOLVEX_BASE_TEXT_LIMIT_H_
#define TOLVEX_BASE_TEXT_LIMIT_H_

#include <cstddef>
#include <string_view>

namespace tolvex {

/// The longest text the program keeps: keys, paths, lines, names, messages.
inline constexpr std::size_t kMaxText = 255;

/// Cuts a text to kMaxText bytes.
inline std::string_view CutText(std::string_view text) { return text.substr(0, kMaxText); }

}  // namespace tolvex

#endif  // TOLVEX_BASE_TEXT_LIMIT_H_
