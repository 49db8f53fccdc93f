// tool_spawn_posix.cpp - runTool: posix_spawn of the tool with pipes for
// its three streams.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "support/tool_run.h"

// Starts the tool with its standard streams tied to pipes, then serves all three from one poll
// loop until both outputs reach their end, and only then collects the exit status. A descriptor of
// -1 marks an end that is finished, and the loop relies on this both to stop and to skip it.
extern char** environ;

namespace tooltest {
namespace {

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    // Close-on-exec keeps the original pipe ends out of the tool; the copies made by dup2 do not
    // carry the flag. Otherwise the tool would hold the writing end of its own input and never see
    // it end.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read = fds[0];
    write = fds[1];
  }
};

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

const char kOurModuleVersion[] = "module version: flt-xml @VERSION@";
const char kOurModuleExpat[] = "expat: expat_";
const char kNoExpat[] = "expat: none (the module does not use expat)";
const bool kNamesAreBytes = true;

ToolResult runTool(const std::vector<std::string>& args, const std::string& cwd,
                   const std::string& input, ToolOutput output) {
  // A tool that exits before reading its input makes the write fail, not the test.
  static const bool pipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)pipeSignalIgnored;
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
  if (output == ToolOutput::kClosed) {
    posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
  }
  posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::vector<std::string> argvStrings{FLTXML_TOOL};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argvStrings, which must not change until the spawn is done.
  for (std::string& arg : argvStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, FLTXML_TOOL, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its copies of the tool's ends. While it held a writing end, reading
  // that output would never report the end.
  closeFd(in.read);
  closeFd(out.write);
  closeFd(err.write);
  if (output == ToolOutput::kNoReader) closeFd(out.read);
  ToolResult result;
  if (spawned != 0) {
    closeFd(in.write);
    closeFd(out.read);
    closeFd(err.read);
    result.err = "posix_spawn failed";
    return result;
  }

  // Feed standard input and drain both outputs together, so that no pipe fills up.
  std::size_t written = 0;
  if (input.empty()) closeFd(in.write);
  while (out.read >= 0 || err.read >= 0) {
    // poll ignores negative descriptors and sets their revents to 0, so closed ends can stay in
    // the array.
    pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Any event counts, not just POLLOUT: if the tool has closed its input, the write fails and
    // the pipe is closed here.
    if (fds[2].revents != 0) {
      const ssize_t n = ::write(in.write, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n <= 0 || written == input.size()) closeFd(in.write);
    }
    const std::pair<int*, std::string*> sinks[2] = {{&out.read, &result.out},
                                                    {&err.read, &result.err}};
    for (int i = 0; i < 2; ++i) {
      // A hang-up without data also gets through; read then returns 0 and the descriptor is
      // closed, which lets the loop end.
      if (fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(*sinks[i].first, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i].second->append(buffer, static_cast<std::size_t>(n));
      } else {
        closeFd(*sinks[i].first);
      }
    }
  }
  closeFd(in.write);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.rawOut = result.out;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace tooltest
