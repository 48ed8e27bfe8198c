#ifndef TOLVEX_BASE_LINK_ADDRESS_H_
#define TOLVEX_BASE_LINK_ADDRESS_H_

#include <cstdint>

namespace tolvex {

/// An FTN address, zone:net/node.point; point 0 stands for the node itself.
struct LinkAddress {
  std::int32_t zone = 0;
  std::int32_t net = 0;
  std::int32_t node = 0;
  std::int32_t point = 0;

  friend bool operator==(const LinkAddress&, const LinkAddress&) = default;
};

}  // namespace tolvex

#endif  // TOLVEX_BASE_LINK_ADDRESS_H_
