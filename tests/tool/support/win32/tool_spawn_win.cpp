// tool_spawn_win.cpp - runTool: CreateProcessA of the tool with pipes for its
// three streams, fed and drained by threads so that no pipe fills up.
#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "support/tool_run.h"

namespace tooltest {
namespace {

constexpr DWORD kReadBlock = 65536;

// A pipe whose end for the tool is inheritable and whose end for the test is not.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  explicit Pipe(bool toolReads) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!::CreatePipe(&read, &write, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
    ::SetHandleInformation(toolReads ? write : read, HANDLE_FLAG_INHERIT, 0);
  }
  ~Pipe() {
    close(read);
    close(write);
  }
  static void close(HANDLE& handle) {
    if (handle != nullptr) ::CloseHandle(handle);
    handle = nullptr;
  }
};

// One argument as the runtime library's start-up code splits a command line:
// quoted when it holds white space or quotes or is empty; backslashes are
// doubled where a quote follows them.
void appendQuoted(std::string& line, const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    line += arg;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, '\\');
  line += '"';
}

void drain(HANDLE from, std::string* into) {
  char buffer[kReadBlock];
  DWORD got = 0;
  while (::ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    into->append(buffer, got);
  }
}

std::string withLineFeeds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string commandLineOf(const std::vector<std::string>& args) {
  std::string line;
  appendQuoted(line, FLTXML_TOOL);
  for (const std::string& arg : args) {
    line += ' ';
    appendQuoted(line, arg);
  }
  return line;
}

}  // namespace

const char kOurModuleVersion[] = "module version: not recorded in the module";
const char kOurModuleExpat[] = "expat: not exported (a Windows module links its expat in)";
const char kNoExpat[] = "expat: not exported (a Windows module links its expat in)";
const bool kNamesAreBytes = false;

ToolResult runTool(const std::vector<std::string>& args, const std::string& cwd,
                   const std::string& input, ToolOutput output) {
  Pipe in(true), out(false), err(false);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.read;
  startup.hStdOutput = output == ToolOutput::kClosed ? INVALID_HANDLE_VALUE : out.write;
  startup.hStdError = err.write;
  std::string line = commandLineOf(args);
  PROCESS_INFORMATION process{};
  const BOOL started =
      ::CreateProcessA(FLTXML_TOOL, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
  Pipe::close(in.read);
  Pipe::close(out.write);
  Pipe::close(err.write);
  if (output == ToolOutput::kNoReader) Pipe::close(out.read);
  ToolResult result;
  if (!started) {
    result.err = "CreateProcessA failed: " + std::to_string(::GetLastError());
    return result;
  }
  std::thread feeder([&] {
    // A tool that exits before reading its input makes the write fail, not the test.
    std::size_t written = 0;
    while (written < input.size()) {
      DWORD put = 0;
      const DWORD want =
          static_cast<DWORD>(std::min<std::size_t>(input.size() - written, kReadBlock));
      if (!::WriteFile(in.write, input.data() + written, want, &put, nullptr) || put == 0) break;
      written += put;
    }
    Pipe::close(in.write);
  });
  std::thread errors([&] { drain(err.read, &result.err); });
  if (out.read != nullptr) drain(out.read, &result.rawOut);
  errors.join();
  feeder.join();
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  result.exitCode = ::GetExitCodeProcess(process.hProcess, &code) ? static_cast<int>(code) : -1;
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  result.out = withLineFeeds(result.rawOut);
  result.err = withLineFeeds(result.err);
  return result;
}

}  // namespace tooltest
