#include "base/console.h"

#include "base/text_limit.h"

namespace tolvex {

void ConsoleOut::operator()(std::string_view text) const {
  if (!quiet_) Messages().Write(CutText(text));
}

void ConsoleOut::Failure(std::string_view text) const {
  (quiet_ ? errors_ : Messages()).Write(CutText(text));
}

void ConsoleOut::Always(std::string_view text) const { Messages().Write(text); }

}  // namespace tolvex
