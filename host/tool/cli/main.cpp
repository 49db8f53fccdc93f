// main.cpp - fltxml: converts XML documents through a filter module and
// prints the token stream, or shows the rules of a style directory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "debug_log.h"
#include "tstr/flt_xml.h"
#include "filter_module.h"
#include "formats.h"
#include "inputs.h"
#include "module_path.h"
#include "options.h"
#include "output_guard.h"
#include "platform.h"
#include "progress.h"
#include "report.h"
#include "rule_view.h"
#include "runner.h"
#include "sink_output.h"
#include "subcommands.h"
#include "summary.h"
#include "tool_driver.h"

namespace {

namespace fs = std::filesystem;
using namespace fltxml;

// Paths resolved before a --log run changes the current directory.
struct ResolvedPaths {
  std::string styleDir;
  std::string modulePath;
  std::string rulesDir;
  std::string explainFile;
};

std::string absolute(const std::string& path) {
  return path.empty() ? path : fs::absolute(path).lexically_normal().string();
}

// The debug log the filter will write: the one --log makes, or one left in
// the current directory; empty when there is none.
std::string filterLogPath(const ToolOptions& options) {
  if (options.log) {
    std::error_code error;
    const fs::path dir = fs::absolute(options.logDir.empty() ? "." : options.logDir, error);
    return error ? std::string() : (dir / FLT_XML_LOG_FILE_NAME).lexically_normal().string();
  }
  std::string problem;
  return checkLogFile(&problem) == LogFileState::kRegular ? absolute(FLT_XML_LOG_FILE_NAME)
                                                          : std::string();
}

void write(std::FILE* to, const std::string& text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), to);
}

void say(const std::string& line) { write(stderr, "fltxml: " + line + "\n"); }

// The style file's state and the loader's view of it, said before any
// document; false when the run must not go on.
bool checkStyle(const ToolOptions& options, const ResolvedPaths& paths) {
  if (options.styleDir.empty()) return true;
  const std::string styleFile =
      displayName((fs::path(options.styleDir) / FLT_XML_STYLE_FILE_NAME).string());
  std::string problem;
  switch (checkStyleFile(paths.styleDir, &problem)) {
    case StyleFileState::kRefused:
      say(styleFile + ": " + problem);
      return false;
    case StyleFileState::kMissing:
      say("warning: " + styleFile + " does not exist: converting without rules");
      return true;
    case StyleFileState::kReadable:
      break;
  }
  const StyleAnalysis analysis = analyseStyle(paths.styleDir);
  const std::string rulesCommand = "fltxml --rules " + displayName(options.styleDir);
  if (analysis.dropped) {
    say("warning: " + styleFile + ": " + loadOutcome(analysis) + " (" + rulesCommand +
        " shows why)");
  }
  if (!analysis.warnings.empty()) {
    say(styleFile + ": " + std::to_string(analysis.warnings.size()) +
        (analysis.warnings.size() == 1 ? " rule element" : " rule elements") + " passed over; " +
        rulesCommand + " shows them");
  }
  return true;
}

// TstrInit on every stream; false (with the reasons printed) when it failed.
bool initStreams(StreamPool& pool, const ToolOptions& options, const ResolvedPaths& paths) {
  if (options.styleDir.empty()) return pool.init(nullptr, nullptr) == TSTR_STATUS_OK;
  const std::string styleFile = (fs::path(options.styleDir) / FLT_XML_STYLE_FILE_NAME).string();
  std::vector<tstrhost::ErrorRecord> reports;
  const int16_t status = pool.init(paths.styleDir.c_str(), &reports);
  write(stderr, formatErrorReports(styleFile, reports));
  if (status == TSTR_STATUS_OK) return true;
  say(displayName(styleFile) + ": " + failedLoadOutcome(status) + " (fltxml --rules " +
      displayName(options.styleDir) + " shows why)");
  return false;
}

// How many streams: -j, but one while a debug log is on, so that one stream
// writes it.
unsigned streamCount(const ToolOptions& options, std::size_t documents, bool logOn) {
  const auto wanted = static_cast<unsigned>(std::clamp<std::size_t>(documents, 1, options.jobs));
  if (!logOn || wanted == 1) return wanted;
  say("warning: the debug log is on: converting on one stream, so that one stream writes it");
  return 1;
}

int convertDocuments(const ToolOptions& options, const ResolvedPaths& paths,
                     const std::vector<Input>& inputs, bool logOn, bool stdoutClosed) {
  const ModuleChoice choice = chooseModule(paths.modulePath);
  const std::string& modulePath = choice.path;
  if (modulePath.empty()) {
    say("no filter module found (looked at " + displayName(choice.tried) +
        "); name one with --module PATH or " + std::string(kModuleEnvironment));
    return kExitFailed;
  }
  if (!checkStyle(options, paths)) return kExitFailed;
  std::string loadError;
  const auto module = tstrhost::FilterModule::load(modulePath, &loadError);
  if (module == nullptr) {
    say("cannot use the filter module: " + displayName(loadError));
    return kExitFailed;
  }
  ToolDriver driver(*module);
  if (driver.newStatus() != TSTR_STATUS_OK) {
    say("DriverNew returned " + std::to_string(driver.newStatus()));
    return kExitFailed;
  }

  const unsigned streams = streamCount(options, inputs.size(), logOn);
  StreamPool pool(*module, driver, streams);
  if (!pool.ok()) {
    say("TstrNew returned " + std::to_string(pool.newStatus()));
    return kExitFailed;
  }
  if (!initStreams(pool, options, paths)) return kExitFailed;

  FormatSettings settings;
  settings.header = inputs.size() > 1;
  settings.stdoutIsTerminal = platform::isTerminal(platform::kStandardOutput);
  settings.documents = inputs.size();
  StandardOutput out(stdoutClosed);
  RunTotals totals;
  Progress progress;
  const auto start = std::chrono::steady_clock::now();
  const RunOutcome outcome = convertAll(
      pool, options, inputs, [&] { return makeFormatter(options, settings); }, out,
      [&](const DocumentResult& result) {
        totals.add(result);
        const std::string reports = formatDocumentReports(result, options.verbose);
        if (settings.stdoutIsTerminal || !reports.empty()) progress.clear();
        write(stderr, reports);
      },
      progress);
  progress.clear();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // Reports made outside any document's call (not expected from a filter).
  write(stderr, formatErrorReports("fltxml", driver.unclaimed()));
  if (outcome.stopped) say(outcome.failure);
  if (options.summary || options.jobsGiven) {
    write(stderr, formatSummary(totals, seconds, streams));
  }
  return outcome.stopped || totals.failed > 0 ? kExitFailed : kExitOk;
}

int run(int argc, char** argv, bool stdoutClosed) {
  ToolOptions options;
  std::string reason;
  switch (parseOptions(argc, argv, &options, &reason)) {
    case ParseOutcome::kExit:
      return kExitOk;
    case ParseOutcome::kUsageError:
      say(reason + " (see fltxml --help)");
      return kExitUsage;
    case ParseOutcome::kRun:
      break;
  }
  ResolvedPaths paths;
  paths.styleDir = absolute(options.styleDir);
  paths.modulePath = absolute(options.modulePath);
  paths.rulesDir = absolute(options.rulesDir);
  paths.explainFile = absolute(options.explainFile);
  if (options.version) {
    bool ok = false;
    std::cout << versionReport(paths.modulePath, &ok);
    return ok ? kExitOk : kExitFailed;
  }
  std::vector<Input> inputs;
  std::vector<std::string> fruitless;
  if (!expandInputs(options, &inputs, &fruitless, &reason)) {
    say(reason + " (see fltxml --help)");
    return kExitUsage;
  }
  // A search that found nothing fails the run, after the documents found elsewhere.
  for (const std::string& search : fruitless) say(displayName(search));
  if (options.rulesDir.empty() && inputs.empty()) return kExitFailed;

  // Nothing the run writes may replace a document, nor a file not its own.
  if (options.rulesDir.empty()) {
    std::string problem;
    if (!checkOutputs(options, inputs, filterLogPath(options), &problem)) {
      say(problem);
      return kExitFailed;
    }
  }

  std::string logPath;
  if (options.log) {
    std::string error;
    logPath = enableDebugLog(options.logDir, &error);
    if (logPath.empty()) {
      say(error);
      return kExitFailed;
    }
  } else {
    // A log left in the working directory would record document text unasked.
    std::string problem;
    switch (checkLogFile(&problem)) {
      case LogFileState::kRefused:
        say(problem);
        return kExitFailed;
      case LogFileState::kRegular:
        say("warning: " + displayName(absolute(FLT_XML_LOG_FILE_NAME)) +
            " exists, so the filter writes its debug log (with document text) there; remove "
            "it, or use --log");
        logPath = absolute(FLT_XML_LOG_FILE_NAME);
        break;
      case LogFileState::kAbsent:
        break;
    }
  }

  const ExplainRequest explain{options.explainFile, paths.explainFile};
  int status = !options.rulesDir.empty()
                   ? showRules(options.rulesDir, paths.rulesDir,
                               options.explainFile.empty() ? nullptr : &explain)
                   : convertDocuments(options, paths, inputs, !logPath.empty(), stdoutClosed);
  if (!fruitless.empty() && status == kExitOk) status = kExitFailed;
  // Every stream is gone now, so the filter has closed the log.
  if (options.log) say(describeDebugLog(logPath));
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Standard streams that were not open are opened on the null device, so
  // that no file the tool or the filter opens becomes one; a closed pipe is a
  // failed write, reported like any other.
  const bool stdoutClosed = platform::prepareStandardStreams();
  try {
    if (argc > 1 && isSubcommand(argv[1])) return runSubcommand(argc, argv);
    return run(argc, argv, stdoutClosed);
  } catch (const std::exception& error) {
    std::cerr << "fltxml: " << error.what() << "\n";
    return kExitFailed;
  }
}
