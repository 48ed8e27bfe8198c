#ifndef TOLVEX_TESTS_TESTING_SAME_BYTES_H_
#define TOLVEX_TESTS_TESTING_SAME_BYTES_H_

// Comparing outputs that may run to megabytes: a failure names the sizes and
// the first difference with a little context, never the whole texts.

#include <string_view>

#include "gtest/gtest.h"

namespace tolvex::testing {

/// EXPECT_TRUE(SameBytes(actual, expected)).
::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected);

}  // namespace tolvex::testing

#endif  // TOLVEX_TESTS_TESTING_SAME_BYTES_H_
