// A child process spoken to line by line through pipes (POSIX only).
#pragma once
#include <chrono>
#include <string>
#include <sys/types.h>

namespace match {

using Clock = std::chrono::steady_clock;

class Process {
 public:
  enum class Read { line, timeout, closed };

  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  // Runs `command` through /bin/sh; stderr goes to /dev/null. False when it
  // cannot be started (a command that is not found still starts: the shell
  // then exits, and the first read says closed).
  bool start(const std::string& command);
  bool running() const { return pid_ > 0; }
  // Writes one line; false when the process no longer reads.
  bool send(const std::string& line);
  // The next line (without its end) into `line`, unless `deadline` passes first.
  Read read_line(std::string& line, Clock::time_point deadline);
  // Ends the process: closes its input, waits up to `grace`, then kills it.
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(500));

 private:
  pid_t pid_ = -1;
  int in_ = -1;   // the child's stdin
  int out_ = -1;  // the child's stdout
  std::string buffer_;
};

}  // namespace match
