/*
 * Runs a command under the shell and exchanges lines with it through two pipes. start sets the
 * process id and both descriptors together, and stop resets them, so either can be called again in
 * any state. Bytes that arrive beyond the line being returned wait in buffer_ for the next
 * read_line.
 */
#include "match/process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace match {

namespace {
// A child that exits while we write to it must not kill the runner.
const bool sigpipe_ignored = [] {
  // With the signal ignored, a write to a closed pipe fails with EPIPE instead, and send returns
  // false.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();
}  // namespace

Process::~Process() { stop(std::chrono::milliseconds(0)); }

bool Process::start(const std::string& command) {
  (void)sigpipe_ignored;
  // An earlier child is ended first, or its id and descriptors would be lost when the members are
  // overwritten.
  stop(std::chrono::milliseconds(0));
  int to_child[2], from_child[2];
  // Close-on-exec keeps these ends out of other children. A second engine that inherited a write
  // end would hold the pipe open and hide the end of the first. The dup2 copies made below do not
  // carry the flag.
  if (pipe2(to_child, O_CLOEXEC) != 0) return false;
  if (pipe2(from_child, O_CLOEXEC) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Its own process group, so that a terminal's ^C reaches the runner first
  // and the runner ends its engines in order.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  // "exec" replaces the shell with a simple command, so pid_ is the engine itself and a kill
  // reaches it.
  const std::string script = "exec " + command;
  char sh[] = "/bin/sh", dash_c[] = "-c";
  char* argv[] = {sh, dash_c, const_cast<char*>(script.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent gives up the child's ends; if it kept the write end of the output pipe, read_line
  // would never see end of file.
  close(to_child[0]);
  close(from_child[1]);
  if (rc != 0) {
    close(to_child[1]);
    close(from_child[0]);
    return false;
  }
  pid_ = pid;
  in_ = to_child[1];
  out_ = from_child[0];
  buffer_.clear();
  return true;
}

bool Process::send(const std::string& line) {
  if (in_ < 0) return false;
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    // A pipe may take only part of the text, so the loop goes on from `done`.
    const ssize_t n = write(in_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

Process::Read Process::read_line(std::string& line, Clock::time_point deadline) {
  for (;;) {
    // Buffered lines are served before the deadline is looked at, so a line that has already
    // arrived is returned even when time is up.
    const std::size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      line.assign(buffer_, 0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      buffer_.erase(0, end + 1);
      return Read::line;
    }
    if (out_ < 0) return Read::closed;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Read::timeout;
    pollfd fd{out_, POLLIN, 0};
    // The cap keeps the value within int; a longer wait just goes round the loop again.
    const int ready = poll(&fd, 1, static_cast<int>(std::min<long long>(left, 1000000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;  // the loop checks the deadline again
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(out_);
      // Marks the output as ended, so after a last unfinished line the next call returns closed.
      out_ = -1;
      if (!buffer_.empty()) {  // a last line without its end
        line = buffer_;
        buffer_.clear();
        return Read::line;
      }
      return Read::closed;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

void Process::stop(std::chrono::milliseconds grace) {
  if (in_ >= 0) {
    close(in_);
    in_ = -1;
  }
  if (pid_ > 0) {
    const auto until = Clock::now() + grace;
    int status = 0;
    // Returns 0 while the child still runs; a grace of zero skips the loop and goes straight to
    // the kill.
    pid_t done = waitpid(pid_, &status, WNOHANG);
    while (done == 0 && Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      done = waitpid(pid_, &status, WNOHANG);
    }
    if (done == 0) {
      kill(pid_, SIGKILL);
      // This blocking wait collects the killed child, which would otherwise remain as a zombie.
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  if (out_ >= 0) {
    close(out_);
    out_ = -1;
  }
  buffer_.clear();
}

}  // namespace match
