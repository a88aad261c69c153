/*
 * Runs a program in a forked child, with its standard streams on files or on a pseudo-terminal,
 * and collects its exit status. Both ways end in exec_program, which changes the environment and
 * the folder in the child only, so the test's own stay as they were. A failed setup in the child
 * shows as exit status 126, a failed exec as 127.
 */
#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "program_run.h"

namespace {

int exit_status_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// In the child, before exec: its environment, its folder, then the program.
[[noreturn]] void exec_program(const ProgramRun& run) {
  for (const auto& [name, value] : run.environment) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  // The folder changes before execv, so a relative program path is resolved against the new
  // folder.
  if (!run.folder.empty() && chdir(run.folder.c_str()) != 0) _exit(126);
  std::vector<std::string> storage{run.program.string()};
  storage.insert(storage.end(), run.args.begin(), run.args.end());
  // argv points into the strings of storage, so storage must not grow from here on.
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

}  // namespace

char path_list_separator() { return ':'; }

int run_with_files(const ProgramRun& run, const std::filesystem::path& input, const std::filesystem::path& output,
                   const std::filesystem::path& errors) {
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    exec_program(run);
  }
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child) return exit_status_of(status);
  return -1;
}

bool run_on_terminal(const ProgramRun& run, const std::string& input, std::string& output, int& exit_status) {
  output.clear();
  exit_status = -1;
  termios raw{};
  cfmakeraw(&raw);
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, &raw, nullptr);
  if (child == 0) exec_program(run);
  if (child < 0) return true;
  if (write(master, input.data(), input.size()) != static_cast<ssize_t>(input.size())) return true;
  char buffer[4096];
  // The output is read to its end before waitpid: a child blocked on a full terminal buffer would
  // never exit.
  for (;;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0)
      output.append(buffer, static_cast<std::size_t>(got));
    else if (got < 0 && errno == EINTR)
      continue;
    else
      break;  // EIO once the program has closed the terminal
  }
  int status = 0;
  if (waitpid(child, &status, 0) == child) exit_status = exit_status_of(status);
  close(master);
  return true;
}
