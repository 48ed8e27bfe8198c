#include "filters/masks.h"

#include <algorithm>
#include <vector>

#include "text/text.h"

namespace tolvex {
namespace {

bool IsWild(char c) { return c == '*' || c == '?'; }

// Glob matching on a normalised mask, where "?" is one character and "*" any
// run. When a later part fails, only the most recent "*" needs to take one
// more character: an earlier "*" could only move the same later parts right,
// which the most recent one already tries. So each text position is tried at
// most once per mask position.
bool MatchNormalized(std::string_view text, std::string_view mask) {
  std::size_t t = 0;
  std::size_t m = 0;
  std::size_t star = std::string_view::npos;  // Mask position after the last "*".
  std::size_t star_text = 0;                  // Text position that "*" covers up to.
  while (t < text.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = ++m;
      star_text = t;
    } else if (m < mask.size() && (mask[m] == '?' || mask[m] == text[t])) {
      ++m;
      ++t;
    } else if (star != std::string_view::npos) {
      m = star;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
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
  // Only a run of two or more wild characters changes when normalised: a
  // mask without one is matched as it stands, with nothing allocated.
  bool any_wild = false;
  bool run = false;
  bool after_wild = false;
  for (const char c : mask) {
    const bool wild = IsWild(c);
    any_wild = any_wild || wild;
    run = run || (wild && after_wild);
    after_wild = wild;
  }
  if (!any_wild) return text == mask;
  if (!run) return MatchNormalized(text, mask);
  return MatchNormalized(text, NormalizeMask(mask));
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
