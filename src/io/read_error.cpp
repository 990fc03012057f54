#include "io/read_error.h"

namespace files {

const char* ReadError::what() const noexcept {
  try {
    text_ = path;
    if (line != 0) text_.append(":").append(std::to_string(line));
    if (line != 0 && column != 0) text_.append(":").append(std::to_string(column));
    text_.append(": ").append(message);
    return text_.c_str();
  } catch (...) {
    return message.c_str();
  }
}

ReadError read_error_at(const std::string& path, std::size_t line, std::size_t column, std::string message) {
  ReadError error;
  error.path = path;
  error.line = line;
  error.column = column;
  error.message = std::move(message);
  return error;
}

}  // namespace files
