#pragma once

#include <memory>
#include <string>

#include "mkmedia/src/theoraplayer/theoradatasource.h"
#include "mkmedia/moviedata.h"

namespace mk::movie {

// A clip's bytes: a file read through the movie data callbacks, or a block in memory.
class MovieDataSource : public mk::theora::TheoraDataSource {
public:
  // The source the option names (file for kind 0, memory for kind 1); null for another kind.
  static std::unique_ptr<MovieDataSource> createMovieDataSource(const LoadMovieOption& option,
                                                                std::shared_ptr<MovieDataCallbacks> callbacks);

  explicit MovieDataSource(std::string name) : name_(std::move(name)) {}
  std::string repr() override { return name_; }

private:
  std::string name_;
};

class MovieDataSourceFileName : public MovieDataSource {
public:
  MovieDataSourceFileName(const std::string& path, std::shared_ptr<MovieDataCallbacks> callbacks);
  ~MovieDataSourceFileName() override;
  int read(void* buffer, int count) override;
  void seek(int64_t position) override;
  int64_t size() override { return size_; }
  int64_t tell() override;
  void close() override;
  bool isOpen() const { return handle_ != nullptr; }

private:
  std::shared_ptr<MovieDataCallbacks> callbacks_;
  void* handle_ = nullptr;
  int64_t size_ = 0;
};

class MovieDataSourceMemory : public MovieDataSource {
public:
  MovieDataSourceMemory(const std::string& name, std::shared_ptr<std::vector<uint8_t>> data);
  int read(void* buffer, int count) override;
  void seek(int64_t position) override;
  int64_t size() override { return data_ ? int64_t(data_->size()) : 0; }
  int64_t tell() override { return position_; }
  void close() override {}

private:
  std::shared_ptr<std::vector<uint8_t>> data_;
  int64_t position_ = 0;
};

}  // namespace mk::movie
