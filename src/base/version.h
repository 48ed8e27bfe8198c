#ifndef TOLVEX_BASE_VERSION_H_
#define TOLVEX_BASE_VERSION_H_

// The program's version. It is set in one place, project(VERSION) in
// CMakeLists.txt, which also names the package; the banner, the report
// headers and -version all show it from here.

#include <string_view>

#ifndef TOLVEX_VERSION
#error "TOLVEX_VERSION comes from project(VERSION) in CMakeLists.txt"
#endif

namespace tolvex {

inline constexpr std::string_view kVersion = TOLVEX_VERSION;

}  // namespace tolvex

#endif  // TOLVEX_BASE_VERSION_H_
