// main.cpp - fltxml: converts XML documents through a filter module and
// prints the token stream, or shows the rules of a style directory.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "debug_log.h"
#include "document.h"
#include "core/messages.h"
#include "filter_module.h"
#include "module_path.h"
#include "options.h"
#include "output.h"
#include "progress.h"
#include "report.h"
#include "rule_view.h"
#include "runner.h"
#include "summary.h"
#include "tool_driver.h"

namespace {

namespace fs = std::filesystem;
using namespace fltxml;

// Carries one command line from parsing to the exit status. Paths are made absolute before the
// debug log is enabled, and only after that are rules shown or documents converted, because a
// relative path would point elsewhere once the log run has changed the directory. A conversion
// chooses and loads the module, makes a driver and a pool of streams, initialises them, and gives
// each finished result to one callback that counts and prints it. Tokens go to standard output;
// reports, the summary and error messages go to standard error.
constexpr std::string_view kStdin = "-";

// Paths resolved before a --log run changes the current directory.
struct ResolvedPaths {
  std::vector<Input> inputs;
  std::string styleDir;
  std::string modulePath;
  std::string rulesDir;
};

// An empty path stays empty, so an option that was not given can still be told apart. Normalising
// works on the text alone: /work/../docs/a.xml becomes /docs/a.xml, whether or not the file
// exists.
std::string absolute(const std::string& path) {
  return path.empty() ? path : fs::absolute(path).lexically_normal().string();
}

ResolvedPaths resolvePaths(const ToolOptions& options) {
  ResolvedPaths paths;
  for (const std::string& input : options.inputs) {
    // The name as typed is kept beside the resolved path. "-" must stay as it is, since in /work
    // it would otherwise become the file path /work/-.
    paths.inputs.push_back(Input{input, input == kStdin ? input : absolute(input)});
  }
  paths.styleDir = absolute(options.styleDir);
  paths.modulePath = absolute(options.modulePath);
  paths.rulesDir = absolute(options.rulesDir);
  return paths;
}

// The length is passed on, so text holding zero bytes is written whole.
void write(std::FILE* to, const std::string& text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), to);
}

// TstrInit on every stream; false (with the reasons printed) when it failed.
bool initStreams(StreamPool& pool, const ToolOptions& options, const ResolvedPaths& paths) {
  if (options.styleDir.empty()) return pool.init(nullptr, nullptr) == TSTR_STATUS_OK;
  // Messages name the directory as the user typed it, while the check below uses the absolute one,
  // which still holds after a directory change.
  const std::string styleFile = (fs::path(options.styleDir) / msg::kStyleFileName).string();
  std::error_code error;
  // With the error code a failed lookup does not throw; it counts as a missing file and leads to
  // the warning only, and TstrInit is still called.
  if (!fs::exists(fs::path(paths.styleDir) / msg::kStyleFileName, error)) {
    std::cerr << "fltxml: warning: " << styleFile
              << " does not exist: converting without rules\n";
  }
  std::vector<tstrhost::ErrorRecord> reports;
  const int16_t status = pool.init(paths.styleDir.c_str(), &reports);
  // Printed before the status is looked at, so reports from a successful start are shown too.
  write(stderr, formatErrorReports(styleFile, reports));
  if (status == TSTR_STATUS_OK) return true;
  std::cerr << "fltxml: TstrInit with the style directory " << options.styleDir
            << " returned " << status << " (" << statusMeaning(status)
            << "): no document converted (fltxml --rules " << options.styleDir
            << " shows why)\n";
  return false;
}

int convertDocuments(const ToolOptions& options, const ResolvedPaths& paths) {
  const ModuleChoice choice = chooseModule(paths.modulePath);
  const std::string& modulePath = choice.path;
  if (modulePath.empty()) {
    std::cerr << "fltxml: no filter module found (looked at " << choice.tried
              << "); name one with --module PATH or " << kModuleEnvironment << "\n";
    return kExitFailed;
  }
  std::string loadError;
  const auto module = tstrhost::FilterModule::load(modulePath, &loadError);
  if (module == nullptr) {
    std::cerr << "fltxml: cannot use the filter module: " << loadError << "\n";
    return kExitFailed;
  }
  // Module, driver and pool are locals in this order and so are destroyed in reverse: streams
  // first, then the driver, then the module they were built from. Keep the order when adding to
  // it.
  ToolDriver driver(*module);
  if (driver.newStatus() != TSTR_STATUS_OK) {
    std::cerr << "fltxml: DriverNew returned " << driver.newStatus() << "\n";
    return kExitFailed;
  }

  // No more streams than documents: 2 inputs with -j 8 give 2 streams, 10 inputs with -j 4 give 4.
  // std::clamp needs an upper bound of at least 1, which the check on -j and the default of 1
  // provide.
  const auto streams = static_cast<unsigned>(
      std::clamp<std::size_t>(paths.inputs.size(), 1, options.jobs));
  StreamPool pool(*module, driver, streams);
  if (!pool.ok()) {
    std::cerr << "fltxml: TstrNew returned " << pool.newStatus() << "\n";
    return kExitFailed;
  }
  if (!initStreams(pool, options, paths)) return kExitFailed;

  const bool header = paths.inputs.size() > 1;
  const bool stdoutIsTerminal = ::isatty(STDOUT_FILENO) != 0;
  RunTotals totals;
  Progress progress;
  const auto start = std::chrono::steady_clock::now();
  convertAll(
      pool, options, paths.inputs,
      [&](DocumentResult&& result) {
        totals.add(result);
        const std::string reports = formatDocumentReports(result);
        // Progress is cleared before other text reaches the same screen. When standard output is
        // redirected, a document without reports leaves it standing.
        if (stdoutIsTerminal || !reports.empty()) progress.clear();
        write(stdout, formatDocument(result, options.form, header));
        if (!reports.empty()) {
          // Standard output is buffered; without the flush a document's reports could appear ahead
          // of its tokens when both streams go to one place.
          std::fflush(stdout);
          write(stderr, reports);
        }
      },
      progress);
  progress.clear();
  std::fflush(stdout);
  // The time covers converting and printing, but not loading the module or TstrInit.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // Reports made outside any document's call (not expected from a filter).
  write(stderr, formatErrorReports("fltxml", driver.unclaimed()));
  // Giving -j asks for the summary as well, even as -j 1.
  if (options.summary || options.jobsGiven) {
    write(stderr, formatSummary(totals, seconds, streams));
  }
  return totals.failed > 0 ? kExitFailed : kExitOk;
}

int run(int argc, char** argv) {
  ToolOptions options;
  std::string reason;
  switch (parseOptions(argc, argv, &options, &reason)) {
    case ParseOutcome::kExit:
      return kExitOk;
    case ParseOutcome::kUsageError:
      std::cerr << "fltxml: " << reason << " (see fltxml --help)\n";
      return kExitUsage;
    case ParseOutcome::kRun:
      break;
  }
  // Has to come before enableDebugLog, after which relative paths may no longer lead to the same
  // files.
  const ResolvedPaths paths = resolvePaths(options);
  // Answered before the log is enabled, so --version together with --log creates no log.
  if (options.version) {
    bool ok = false;
    std::cout << versionReport(paths.modulePath, &ok);
    return ok ? kExitOk : kExitFailed;
  }

  std::string logPath;
  if (options.log) {
    std::string error;
    // An empty path means failure, with the reason in error. Further down, a non-empty path is
    // also the sign that a log was asked for.
    logPath = enableDebugLog(options.logDir, &error);
    if (logPath.empty()) {
      std::cerr << "fltxml: " << error << "\n";
      return kExitFailed;
    }
  }

  const int status = !options.rulesDir.empty() ? showRules(options.rulesDir, paths.rulesDir)
                                               : convertDocuments(options, paths);
  if (!logPath.empty()) {
    // Every stream is gone now, so the filter has closed the log.
    std::error_code error;
    // If the size cannot be read, the line still names the log and just leaves the size out.
    const auto size = fs::file_size(logPath, error);
    std::cerr << "fltxml: debug log written to " << logPath;
    if (!error) std::cerr << " (" << size << " bytes)";
    std::cerr << "\n";
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Turns a standard exception from anywhere in the run into a one-line message and exit status 1
  // instead of an abort.
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "fltxml: " << error.what() << "\n";
    return kExitFailed;
  }
}
