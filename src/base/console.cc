/*
 * Hands each text straight to one of two sinks; only Failure skips the quiet check.
 */
#include "base/console.h"

namespace tolvex {

void ConsoleOut::operator()(std::string_view text) const {
  if (!quiet_) errors_.Write(text);
}

void ConsoleOut::Failure(std::string_view text) const { errors_.Write(text); }

void ConsoleOut::Answer(std::string_view text) const {
  if (!quiet_) output_.Write(text);
}

}  // namespace tolvex
