/*
 * Callers open(), write through the returned FILE*, then commit(); `file_` and `temporary_` record
 * what is still pending, and the destructor cleans up just that.
 */
#include "tune/output_file.h"

#include <filesystem>
#include <random>
#include <system_error>

namespace tune {

// A path that does not exist sets `error` and gives false, so a new output never counts as an
// input.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {}

OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!temporary_.empty()) std::remove(temporary_.c_str());
}

std::FILE* OutputFile::open(std::string& error) {
  // In the same folder, so that the rename stays on one file system.
  const std::uint64_t tag = (std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
  // The random tag keeps two writers of one path apart.
  temporary_ = path_ + ".partial-" + std::to_string(tag);
  file_ = std::fopen(temporary_.c_str(), "wb");
  if (file_ == nullptr) {
    temporary_.clear();
    error = "cannot write " + path_;
  }
  return file_;
}

bool OutputFile::commit(std::string& error) {
  if (file_ == nullptr) {
    error = "cannot write " + path_;
    return false;
  }
  const bool written = std::ferror(file_) == 0 && std::fflush(file_) == 0;
  // Closed even after a failed flush, so the handle is not leaked.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed) {
    error = "cannot write " + path_;
    return false;  // the destructor removes the partial file
  }
  std::error_code renamed;
  std::filesystem::rename(temporary_, path_, renamed);
  if (renamed) {
    error = "cannot write " + path_ + ": " + renamed.message();
    return false;
  }
  // An empty name tells the destructor there is nothing to remove.
  temporary_.clear();
  return true;
}

}  // namespace tune
