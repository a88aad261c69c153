// Files the training tools write: never one of their own inputs, and never
// left half written where a good file was.
#pragma once

#include <cstdio>
#include <string>

namespace tune {

// Whether `a` and `b` name one existing file (the same device and inode),
// however the paths are spelt or linked.
bool same_file(const std::string& a, const std::string& b);

// A file written beside its final place and renamed there only once all of
// it is written: a stopped or failed write leaves what was there before.
class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();  // without commit(), the partial file goes
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The file to write to; null, with the reason in `error`, when it cannot be made.
  std::FILE* open(std::string& error);
  // Closes the file and moves it into place; false, with the reason, when
  // any of it could not be written (the partial file is then removed).
  bool commit(std::string& error);

 private:
  std::string path_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
};

}  // namespace tune
