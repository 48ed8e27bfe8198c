#include "filters/masks.h"

#include <algorithm>
#include <vector>

#include "text/text.h"

namespace tolvex {
namespace {

bool IsWild(char c) { return c == '*' || c == '?'; }

// Whether `piece`, ordinary characters and "?", matches the text at `at`.
bool PieceAt(const char* at, std::string_view piece) {
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] != '?' && piece[i] != at[i]) return false;
  }
  return true;
}

bool AnyMatches(const MaskList& masks, std::string_view text) {
  return std::any_of(masks.begin(), masks.end(),
                     [&](const std::string& mask) { return MatchMask(text, mask); });
}

bool Passes(const MaskList& exclude, const MaskList& remain, std::string_view text) {
  if (!AnyMatches(exclude, text)) return true;
  return AnyMatches(remain, text);
}

}  // namespace

std::string NormalizeMask(std::string_view mask) {
  std::string out;
  out.reserve(mask.size());
  for (std::size_t i = 0; i < mask.size();) {
    if (!IsWild(mask[i])) {
      out.push_back(mask[i++]);
      continue;
    }
    const std::size_t start = i;
    while (i < mask.size() && IsWild(mask[i])) ++i;
    const std::string_view run = mask.substr(start, i - start);
    if (run.find('*') != std::string_view::npos) {
      out.push_back('*');
    } else {
      out.append(run);
    }
  }
  return out;
}

bool MatchMask(std::string_view text, std::string_view mask) {
  // A mask is a head before its first "*", pieces between stars and a tail
  // after its last one. The head must match the text's beginning and the
  // tail its end; each piece then takes the leftmost place that fits after
  // the one before: any later place would leave the rest less room. A "?"
  // beside a "*" (with only wild characters between) belongs to it, which
  // is what NormalizeMask says: such a "?" is left out of its head, piece
  // or tail. Another "?" asks only that the text reach that far, which the
  // test of an ordinary character after it or of the length asks too. Each
  // piece tries each text position once: time at most text times mask.
  const std::size_t n = mask.size();
  const std::size_t size = text.size();
  std::size_t m = 0;
  std::size_t head = 0;  // Text bytes the head takes: up to its last ordinary character.
  for (; m < n && mask[m] != '*'; ++m) {
    if (mask[m] == '?') continue;
    if (m >= size || mask[m] != text[m]) return false;
    head = m + 1;
  }
  if (m == n) return size == n;
  std::size_t j = n;     // mask[m] is a "*", so the tail ends at one.
  std::size_t tail = 0;  // Text bytes the tail takes: from its first ordinary character.
  while (mask[j - 1] != '*') {
    --j;
    if (mask[j] == '?') continue;
    tail = n - j;
    if (tail > size - head || mask[j] != text[size - tail]) return false;
  }
  // The pieces between mask[m] and mask[j - 1], both stars, in the text
  // between head and tail.
  std::size_t t = head;
  const std::size_t t_end = size - tail;
  for (std::size_t k = m + 1; k + 1 < j;) {
    if (mask[k] == '*' || mask[k] == '?') {
      ++k;
      continue;
    }
    std::size_t e = k;
    std::size_t last = k;  // The piece's last ordinary character.
    for (; mask[e] != '*'; ++e) {
      if (mask[e] != '?') last = e;
    }
    const std::string_view piece = mask.substr(k, last + 1 - k);
    for (;; ++t) {
      if (piece.size() > t_end - t) return false;
      if (PieceAt(text.data() + t, piece)) break;
    }
    t += piece.size();
    k = e;
  }
  return true;
}

std::string LinkMaskText(const LinkAddress& a) {
  return IntToText(a.zone) + ":" + IntToText(a.net) + "/" + IntToText(a.node) + "." +
         IntToText(a.point);
}

bool LinkPasses(const MaskLists& masks, const LinkAddress& address) {
  if (masks.exclude_links.empty()) return true;
  return Passes(masks.exclude_links, masks.remain_links, LinkMaskText(address));
}

bool AreaPasses(const MaskLists& masks, std::string_view name) {
  return Passes(masks.exclude_areas, masks.remain_areas, name);
}

}  // namespace tolvex
