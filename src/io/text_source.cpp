#include "io/text_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

namespace tree::input {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

std::string open_failure(int error) {
  if (error == ENOENT) return "no such file";
  if (error == EISDIR) return "is a folder";
  return std::generic_category().message(error);
}

}  // namespace

bool is_blank(char c) { return c == ' ' || c == '\t'; }

TextSource::TextSource(std::string path) : path_(std::move(path)) {
  fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw error({}, open_failure(errno));
  struct stat status {};
  if (::fstat(fd_, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw error({}, open_failure(EISDIR));
  }
  fill(byte_order_mark.size());
  if (std::string_view(buffer_.data() + next_, end_ - next_).starts_with(byte_order_mark)) {
    next_ += byte_order_mark.size();
  }
}

TextSource::~TextSource() {
  if (fd_ >= 0) ::close(fd_);
}

void TextSource::fill(std::size_t wanted) {
  if (end_ - next_ >= wanted || exhausted_) return;
  std::memmove(buffer_.data(), buffer_.data() + next_, end_ - next_);
  end_ -= next_;
  next_ = 0;
  while (end_ < wanted && !exhausted_) {
    const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw error(place_, "cannot be read: " + std::generic_category().message(errno));
    if (got == 0) exhausted_ = true;
    end_ += static_cast<std::size_t>(got);
  }
}

void TextSource::skip_blanks() {
  while (!at_end() && is_blank(peek())) take();
}

std::string place_text(Place place) {
  return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

files::ReadError read_error_at(const std::string& path, Place place, std::string message) {
  return files::read_error_at(path, place.line, place.column, std::move(message));
}

files::ReadError TextSource::error(Place place, std::string message) const {
  return read_error_at(path_, place, std::move(message));
}

void TextSource::fail(Place place, std::string message) const { throw error(place, std::move(message)); }

}  // namespace tree::input
