#ifndef TOLVEX_TESTS_TESTING_REFERENCE_MATCH_H_
#define TOLVEX_TESTS_TESTING_REFERENCE_MATCH_H_

// A slow, obviously correct mask matcher to compare MatchMask with: it
// follows the matching rules step by step, with no cleverness.
//
// DESCRIPTION
//   A mask without "*" and "?" matches only the identical text. Any other
//   mask is first normalised (a "?" beside a "*" and a "*" beside a "*" go),
//   then read from left to right: "?" takes one character, any other
//   character takes itself, and a "*" tries the final parts of the text from
//   the longest to the shortest, the rest of the mask having to cover one of
//   them whole.
//
// COSTS
//   Exponential in the number of "*" for texts that almost match: use it on
//   short texts and masks only.

#include <string>
#include <string_view>

namespace tolvex::testing {

/// The mask normalised by repeated passes over neighbouring pairs, until a
/// pass changes nothing.
std::string ReferenceNormalizeMask(std::string_view mask);

/// Whether the whole text matches the mask.
bool ReferenceMatchMask(std::string_view text, std::string_view mask);

}  // namespace tolvex::testing

#endif  // TOLVEX_TESTS_TESTING_REFERENCE_MATCH_H_
