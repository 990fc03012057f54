/*
 * Builds an error's text as path:line:column: message, leaving out a line of 0 and the column with
 * it.
 */
#include "files/read_error.h"

namespace files {

const char* ReadError::what() const noexcept {
  try {
    text_ = path;
    if (line != 0) text_ += ":" + std::to_string(line);
    if (line != 0 && column != 0) text_ += ":" + std::to_string(column);
    text_ += ": " + message;
    return text_.c_str();
  } catch (...) {
    // Joining the text may run out of memory, and nothing may be thrown from here.
    return message.c_str();
  }
}

}  // namespace files
