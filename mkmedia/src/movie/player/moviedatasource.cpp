/*
 * Gives a movie reader one seekable byte stream over either a file or a shared block of memory.
 * The factory picks the class from the option. The file source then works on its handle only
 * through the callback set, whose defaults wrap stdio, while the memory source moves a position
 * through the shared vector. Both clamp a seek to the range from 0 to the size.
 */
#include "mkmedia/src/movie/player/moviedatasource.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/os/file.h"

namespace mk::movie {

namespace {

size_t readStdio(void* buffer, size_t size, size_t count, void* handle) {
  return std::fread(buffer, size, count, static_cast<FILE*>(handle));
}
int seekStdio(void* handle, long offset, int origin) { return std::fseek(static_cast<FILE*>(handle), offset, origin); }
void* openStdio(const char* path, const char* mode) { return platform::os::openFile(path, mode); }
int closeStdio(void* handle) { return std::fclose(static_cast<FILE*>(handle)); }
long tellStdio(void* handle) { return std::ftell(static_cast<FILE*>(handle)); }

}  // namespace

// The list is positional: read, seek, open, close, tell. The other four cast the handle to FILE*,
// so they fit only handles that openStdio returned.
MovieDataCallbacks defaultMovieDataCallbacks() { return {readStdio, seekStdio, openStdio, closeStdio, tellStdio}; }

// A file that cannot be opened still gives a non-null source, so callers have to ask isOpen() as
// well.
std::unique_ptr<MovieDataSource> MovieDataSource::createMovieDataSource(
    const LoadMovieOption& option, std::shared_ptr<MovieDataCallbacks> callbacks) {
  switch (option.sourceKind) {
    case LoadMovieOption::kFileName:
      return std::make_unique<MovieDataSourceFileName>(option.name, std::move(callbacks));
    case LoadMovieOption::kMemory:
      return std::make_unique<MovieDataSourceMemory>(option.name, option.data);
    default:
      return nullptr;
  }
}

MovieDataSourceFileName::MovieDataSourceFileName(const std::string& path, std::shared_ptr<MovieDataCallbacks> callbacks)
    : MovieDataSource(path), callbacks_(std::move(callbacks)) {
  if (!callbacks_ || !callbacks_->open) return;
  handle_ = callbacks_->open(path.c_str(), "rb");
  if (!handle_) return;
  // The size is measured by going to the end and asking for the position; the seek back makes the
  // first read start at byte 0. A failing tell (-1) leaves the size at 0, and seek() then clamps
  // every position to 0.
  callbacks_->seek(handle_, 0, SEEK_END);
  size_ = std::max<int64_t>(0, callbacks_->tell(handle_));
  callbacks_->seek(handle_, 0, SEEK_SET);
}

MovieDataSourceFileName::~MovieDataSourceFileName() { close(); }

int MovieDataSourceFileName::read(void* buffer, int count) {
  if (!handle_ || count <= 0) return 0;
  const size_t n = callbacks_->read(buffer, 1, size_t(count), handle_);
  return int(std::min<size_t>(n, size_t(count)));
}

void MovieDataSourceFileName::seek(int64_t position) {
  if (!handle_) return;
  position = std::clamp<int64_t>(position, 0, size_);
  callbacks_->seek(handle_, long(position), SEEK_SET);
}

int64_t MovieDataSourceFileName::tell() { return handle_ ? callbacks_->tell(handle_) : 0; }

void MovieDataSourceFileName::close() {
  // Clearing the handle lets the destructor run after an explicit close without closing twice, and
  // makes later reads return 0.
  if (handle_) callbacks_->close(handle_);
  handle_ = nullptr;
}

MovieDataSourceMemory::MovieDataSourceMemory(const std::string& name, std::shared_ptr<std::vector<uint8_t>> data)
    : MovieDataSource(name), data_(std::move(data)) {}

int MovieDataSourceMemory::read(void* buffer, int count) {
  if (count <= 0) return 0;
  // At position 90 of 100 a request for 20 gives 10 bytes, and the next one gives 0. Without data
  // size() is 0, so the return below comes before data_ is dereferenced.
  const int64_t n = std::min<int64_t>(count, size() - position_);
  if (n <= 0) return 0;
  std::memcpy(buffer, data_->data() + position_, size_t(n));
  position_ += n;
  return int(n);
}

void MovieDataSourceMemory::seek(int64_t position) { position_ = std::clamp<int64_t>(position, 0, size()); }

}  // namespace mk::movie
