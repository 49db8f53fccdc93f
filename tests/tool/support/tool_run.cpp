// tool_run.cpp - posix_spawn of the tool with pipes for its three streams.
#include "support/tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace tooltest {
namespace {

constexpr std::string_view kMarkupPrefix = "markup ";

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read = fds[0];
    write = fds[1];
  }
};

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Escaped white space as the listing writes it: spaces, \n, \r and \t.
bool isBlankEscaped(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    if (text[i] == '\\' && i + 1 < text.size() &&
        (text[i + 1] == 'n' || text[i + 1] == 'r' || text[i + 1] == 't')) {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

ToolResult runTool(const std::vector<std::string>& args, const std::string& cwd,
                   const std::string& input) {
  // A tool that exits before reading its input makes the write fail, not the test.
  static const bool pipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)pipeSignalIgnored;
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::vector<std::string> argvStrings{FLTXML_TOOL};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argvStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, FLTXML_TOOL, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  closeFd(in.read);
  closeFd(out.write);
  closeFd(err.write);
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
    pollfd fds[3] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].revents != 0) {
      const ssize_t n = ::write(in.write, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n <= 0 || written == input.size()) closeFd(in.write);
    }
    const std::pair<int*, std::string*> sinks[2] = {{&out.read, &result.out},
                                                    {&err.read, &result.err}};
    for (int i = 0; i < 2; ++i) {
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
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string example(std::string_view name) {
  return std::string(FLTXML_EXAMPLES) + "/" + std::string(name);
}

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t feed = text.find('\n', from);
    if (feed == std::string_view::npos) feed = text.size();
    lines.emplace_back(text.substr(from, feed - from));
    from = feed + 1;
  }
  return lines;
}

bool containsInOrder(const std::vector<std::string>& lines,
                     const std::vector<std::string>& wanted) {
  std::size_t next = 0;
  for (const std::string& line : lines) {
    if (next < wanted.size() && line == wanted[next]) ++next;
  }
  return next == wanted.size();
}

std::string joinBlankMarkup(std::string_view listing) {
  std::string out;
  std::string blank;  // escaped white space of the markup lines being joined
  bool inBlank = false;
  const auto flush = [&] {
    if (inBlank) out += std::string(kMarkupPrefix) + "\"" + blank + "\"\n";
    blank.clear();
    inBlank = false;
  };
  for (const std::string& line : linesOf(listing)) {
    const bool markup = line.compare(0, kMarkupPrefix.size(), kMarkupPrefix) == 0 &&
                        line.size() >= kMarkupPrefix.size() + 2 && line.back() == '"';
    const std::string_view inner =
        markup ? std::string_view(line).substr(kMarkupPrefix.size() + 1,
                                               line.size() - kMarkupPrefix.size() - 2)
               : std::string_view();
    if (markup && isBlankEscaped(inner)) {
      blank += inner;
      inBlank = true;
      continue;
    }
    flush();
    out += line + "\n";
  }
  flush();
  return out;
}

std::string quoteMarkup(std::string_view listing) {
  std::string out;
  for (const std::string& line : linesOf(listing)) {
    if (line.compare(0, kMarkupPrefix.size(), kMarkupPrefix) == 0) {
      out += std::string(kMarkupPrefix) + "\"" + line.substr(kMarkupPrefix.size()) + "\"\n";
    } else {
      out += line + "\n";
    }
  }
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace tooltest
