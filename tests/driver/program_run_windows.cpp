/*
 * Starts the program under test as a child process whose standard input, output and error are
 * files, waits for it without a time limit and returns its exit code. The UTF-8 arguments become
 * one quoted wide command line, and the file handles are opened as inheritable before the process
 * is created. Environment changes are made in the test process itself and undone after the child
 * has ended, so runs must not overlap within one process. No pseudo-terminal is offered here.
 */
#include <windows.h>

#include <cstdio>

#include "program_run.h"

namespace {

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// One argument as the C runtime splits a command line back into argv.
std::wstring quoted(const std::wstring& arg) {
  // An empty argument has to be quoted too, or it would vanish from the child's argv.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows their role: one before a quote
    // becomes three, two for itself and one to escape the quote, while elsewhere it stays single.
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes would otherwise escape the closing quote, so they are doubled.
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

HANDLE open_inherited(const std::filesystem::path& path, bool for_writing) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(path.c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, for_writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The test's own environment, changed for the run and put back afterwards:
// the child inherits it.
class EnvironmentFor {
 public:
  explicit EnvironmentFor(const ProgramRun& run) {
    for (const auto& [name, value] : run.environment) {
      const std::wstring key = wide(name);
      // This size counts the terminating null, so 0 means not set; the second call returns the
      // length without it, which trims the text.
      const DWORD size = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
      std::optional<std::wstring> old;
      if (size > 0) {
        std::wstring text(size, L'\0');
        text.resize(GetEnvironmentVariableW(key.c_str(), text.data(), size));
        old = text;
      }
      saved_.emplace_back(key, old);
      SetEnvironmentVariableW(key.c_str(), value ? wide(*value).c_str() : nullptr);
    }
  }
  ~EnvironmentFor() {
    // Last to first: if a name is listed twice, its second entry saved the first one's value, and
    // the original must be put back last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      SetEnvironmentVariableW(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
  }
  EnvironmentFor(const EnvironmentFor&) = delete;
  EnvironmentFor& operator=(const EnvironmentFor&) = delete;

 private:
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

}  // namespace

char path_list_separator() { return ';'; }

int run_with_files(const ProgramRun& run, const std::filesystem::path& input, const std::filesystem::path& output,
                   const std::filesystem::path& errors) {
  const HANDLE in = open_inherited(input, false);
  const HANDLE out = open_inherited(output, true);
  const HANDLE err = open_inherited(errors, true);
  int status = -1;
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE)
    std::fprintf(stderr, "run_with_files: cannot open the run's files (error %lu)\n", GetLastError());
  if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
    std::wstring command_line = quoted(run.program.wstring());
    for (const std::string& arg : run.args) command_line += L" " + quoted(wide(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // Lives until the end of this block, so the old values return only after the wait.
    const EnvironmentFor environment(run);
    // The command line is passed as a writable buffer because CreateProcessW may modify it.
    if (CreateProcessW(run.program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       run.folder.empty() ? nullptr : run.folder.c_str(), &startup, &process) != 0) {
      WaitForSingleObject(process.hProcess, INFINITE);
      DWORD code = 0;
      if (GetExitCodeProcess(process.hProcess, &code) != 0) status = static_cast<int>(code);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    } else {
      std::fprintf(stderr, "run_with_files: cannot start %s (error %lu)\n", run.program.string().c_str(),
                   GetLastError());
    }
  }
  for (const HANDLE handle : {in, out, err})
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return status;
}

bool run_on_terminal(const ProgramRun& /*run*/, const std::string& /*input*/, std::string& output,
                     int& exit_status) {
  output.clear();
  exit_status = -1;
  return false;
}
