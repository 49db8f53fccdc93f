// index_command.cpp - `fltxml index`: documents converted on the module's
// streams (one worker thread each), their Xapian documents written by this
// thread in input order and committed in batches. The files' states are
// committed with their documents, so a run stopped at any moment leaves a
// database that opens, holding every batch committed, and the next run
// indexes what the stopped one had not committed.
#include <xapian.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "filter_module.h"
#include "index_options.h"
#include "index_state.h"
#include "index_terms.h"
#include "inputs.h"
#include "module_path.h"
#include "progress.h"
#include "report.h"
#include "runner.h"
#include "sink_output.h"
#include "subcommands.h"
#include "term_mapper.h"
#include "tool_driver.h"
#include "tool_messages.h"

namespace fltxml::index {
namespace {

namespace fs = std::filesystem;

// How many documents the workers may run ahead of the writer, per stream.
constexpr std::size_t kAheadPerStream = 4;

void say(const std::string& line) {
  const std::string text = std::string(say::kProgram) + ": " + line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// What to do with one input.
enum class Plan {
  kIndex,      // convert and write
  kCheckHash,  // size or time changed: convert unless the content hash is the same
};

struct Job {
  const Input* input = nullptr;
  Plan plan = Plan::kIndex;
  std::optional<FileState> stamp;  // the file's size and time now
  std::optional<FileState> known;  // what the database holds of it
};

// What a worker made of one job.
struct Outcome {
  DocumentResult result;
  bool unchanged = false;  // the hash matched: only the stamp is new
  std::optional<FileState> state;
  std::vector<Xapian::Document> documents;
  UsedNames names;
};

// The jobs' outcomes between the workers and the writer.
class Exchange {
 public:
  Exchange(std::size_t total, std::size_t ahead) : outcomes_(total), ahead_(ahead) {}

  std::optional<std::size_t> take() {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock,
               [&] { return stop_ || next_ >= outcomes_.size() || next_ < written_ + ahead_; });
    if (stop_ || next_ >= outcomes_.size()) return std::nullopt;
    return next_++;
  }
  void put(std::size_t index, Outcome&& outcome) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      outcomes_[index] = std::move(outcome);
    }
    ready_.notify_all();
  }
  std::optional<Outcome> await(std::size_t index, Progress& progress, uint64_t bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!outcomes_[index].has_value() && !stop_) {
      ready_.wait_for(lock, std::chrono::milliseconds(100));
      progress.update(index, outcomes_.size(), bytes);
    }
    if (!outcomes_[index].has_value()) return std::nullopt;
    std::optional<Outcome> out = std::move(outcomes_[index]);
    outcomes_[index].reset();
    ++written_;
    lock.unlock();
    room_.notify_all();
    return out;
  }
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      stopFlag_ = true;
    }
    room_.notify_all();
    ready_.notify_all();
  }
  const std::atomic<bool>& stopping() const { return stopFlag_; }

 private:
  std::mutex mutex_;
  std::condition_variable room_;
  std::condition_variable ready_;
  std::vector<std::optional<Outcome>> outcomes_;
  std::size_t ahead_;
  std::size_t next_ = 0;
  std::size_t written_ = 0;
  bool stop_ = false;
  std::atomic<bool> stopFlag_{false};
};

void work(Exchange& exchange, tstrhost::LiveStream& stream, const IndexOptions& options,
          const std::vector<Job>& jobs) {
  MappingSettings settings{options.recordZone, options.stemLanguage};
  TermMapper mapper(settings);
  StandardOutput nowhere(false);
  while (const std::optional<std::size_t> index = exchange.take()) {
    const Job& job = jobs[*index];
    Outcome outcome;
    try {
      if (job.stamp.has_value()) {
        outcome.state = job.stamp;
        const std::optional<uint64_t> hash = hashFile(job.input->path);
        if (hash.has_value()) outcome.state->hash = *hash;
        if (job.plan == Plan::kCheckHash && hash.has_value() && job.known.has_value() &&
            job.known->hash == *hash) {
          outcome.unchanged = true;
          outcome.result.name = job.input->name;
          exchange.put(*index, std::move(outcome));
          continue;
        }
      }
      OutputSlot slot(nowhere);
      outcome.result = convertDocument(stream, options.conversion, *job.input, mapper, slot,
                                       exchange.stopping());
      outcome.documents = mapper.takeDocuments();
      outcome.names = mapper.takeNames();
    } catch (const std::exception& error) {
      outcome.result.name = job.input->name;
      outcome.result.failure = std::string("host failure: ") + error.what();
      outcome.documents.clear();
    }
    exchange.put(*index, std::move(outcome));
  }
}

// The settings that decide what a document's terms are; a database made
// under others is rebuilt.
struct Settings {
  std::string style;
  std::string record;
  std::string stem;

  static Settings of(const Xapian::Database& database) {
    return {database.get_metadata(std::string(meta::kStyle)),
            database.get_metadata(std::string(meta::kRecord)),
            database.get_metadata(std::string(meta::kStem))};
  }
  bool operator==(const Settings&) const = default;
};

std::string absolute(const std::string& path) {
  return path.empty() ? path : fs::absolute(path).lexically_normal().string();
}

// Whether `path` lies under directory `dir` (both absolute and normal).
bool isUnder(const std::string& path, const std::string& dir) {
  const std::string base = dir.back() == '/' ? dir : dir + "/";
  return path.compare(0, base.size(), base) == 0;
}

bool inShard(const IndexOptions& options, const std::string& path) {
  if (options.shards == 0) return true;
  return hash64(path) % options.shards == options.shard - 1;
}

struct Totals {
  std::size_t indexed = 0;
  std::size_t unchanged = 0;
  std::size_t failed = 0;
  std::size_t removed = 0;
  std::size_t documents = 0;  // Xapian documents written
  uint64_t bytes = 0;
};

int runIndex(int argc, char** argv) {
  IndexOptions options;
  std::string reason;
  switch (parseIndexOptions(argc, argv, &options, &reason)) {
    case ParseOutcome::kExit:
      return kExitOk;
    case ParseOutcome::kUsageError:
      say(reason + " (see fltxml index --help)");
      return kExitUsage;
    case ParseOutcome::kRun:
      break;
  }
  ToolOptions& conversion = options.conversion;
  const std::string styleDir = absolute(conversion.styleDir);
  std::vector<Input> inputs;
  std::vector<std::string> fruitless;
  if (!expandInputs(conversion, &inputs, &fruitless, &reason)) {
    say(reason + " (see fltxml index --help)");
    return kExitUsage;
  }
  for (const std::string& search : fruitless) say(displayName(search));

  // The indexed directories, for the files gone from them.
  std::vector<std::string> directories;
  for (const std::string& given : conversion.inputs) {
    std::error_code error;
    if (given != "-" && fs::is_directory(given, error)) directories.push_back(absolute(given));
  }

  Xapian::WritableDatabase database;
  try {
    database = Xapian::WritableDatabase(options.database, Xapian::DB_CREATE_OR_OPEN);
  } catch (const Xapian::Error& error) {
    say(displayName(options.database) + ": " + error.get_description());
    return kExitFailed;
  }
  const Settings wanted{styleDir, queryName(options.recordZone), options.stemLanguage};
  bool rebuild = options.rebuild;
  if (database.get_doccount() > 0 && !(Settings::of(database) == wanted) && !rebuild) {
    say(displayName(options.database) +
        ": made with another style, record zone or stemmer: indexing every document again");
    rebuild = true;
  }

  // What each input needs.
  std::map<std::string, FileState> known;
  for (FileState& state : allFileStates(database)) known.emplace(state.path, std::move(state));
  std::vector<Job> jobs;
  std::set<std::string> present;
  std::vector<FileState> restamped;  // unchanged apart from their time: only the state is new
  for (const Input& input : inputs) {
    if (!inShard(options, input.isStdin ? std::string("-") : input.path)) continue;
    Job job;
    job.input = &input;
    if (!input.isStdin && input.problem.empty()) {
      present.insert(input.path);
      job.stamp = stampFile(input.path);
      const auto found = known.find(input.path);
      if (found != known.end()) job.known = found->second;
      if (!rebuild && job.stamp && job.known) {
        if (job.stamp->sameStamp(*job.known)) continue;
        job.plan = Plan::kCheckHash;
      }
    }
    jobs.push_back(job);
  }
  Totals totals;
  // Files gone from an indexed directory.
  std::vector<std::string> vanished;
  for (const auto& entry : known) {
    const std::string& path = entry.first;
    std::error_code error;
    const bool under = std::any_of(directories.begin(), directories.end(),
                                   [&](const std::string& dir) { return isUnder(path, dir); });
    if (under && present.count(path) == 0 && !fs::exists(path, error)) vanished.push_back(path);
  }

  std::unique_ptr<tstrhost::FilterModule> module;
  std::unique_ptr<ToolDriver> driver;
  std::unique_ptr<StreamPool> pool;
  if (!jobs.empty()) {
    const ModuleChoice choice = chooseModule(absolute(conversion.modulePath));
    if (choice.path.empty()) {
      say("no filter module found (looked at " + displayName(choice.tried) +
          "); name one with --module PATH or " + std::string(kModuleEnvironment));
      return kExitFailed;
    }
    std::string loadError;
    module = tstrhost::FilterModule::load(choice.path, &loadError);
    if (module == nullptr) {
      say("cannot use the filter module: " + displayName(loadError));
      return kExitFailed;
    }
    driver = std::make_unique<ToolDriver>(*module);
    if (driver->newStatus() != TSTR_STATUS_OK) {
      say("DriverNew returned " + std::to_string(driver->newStatus()));
      return kExitFailed;
    }
    const auto streams =
        static_cast<unsigned>(std::clamp<std::size_t>(jobs.size(), 1, conversion.jobs));
    pool = std::make_unique<StreamPool>(*module, *driver, streams);
    if (!pool->ok()) {
      say("TstrNew returned " + std::to_string(pool->newStatus()));
      return kExitFailed;
    }
    std::vector<tstrhost::ErrorRecord> reports;
    const int16_t status = pool->init(styleDir.empty() ? nullptr : styleDir.c_str(), &reports);
    const std::string styleFile = (fs::path(conversion.styleDir) / "style.xml").string();
    const std::string shown = formatErrorReports(styleFile, reports);
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    if (status != TSTR_STATUS_OK) {
      say(displayName(styleFile) + ": the style could not be loaded (fltxml --rules " +
          displayName(conversion.styleDir) + " shows why)");
      return kExitFailed;
    }
  }

  NameTables tables = NameTables::read(database);
  const auto start = std::chrono::steady_clock::now();
  Progress progress;
  std::size_t uncommitted = 0;
  const auto commit = [&] {
    tables.write(database);
    database.set_metadata(std::string(meta::kFormat), std::string(meta::kFormatVersion));
    database.set_metadata(std::string(meta::kStyle), wanted.style);
    database.set_metadata(std::string(meta::kRecord), wanted.record);
    database.set_metadata(std::string(meta::kStem), wanted.stem);
    database.commit();
    uncommitted = 0;
  };
  const auto forget = [&](const std::string& path) {
    database.delete_document(fileTerm(path));
    database.set_metadata(fileStateKey(path), {});
  };

  int status = kExitOk;
  try {
    if (rebuild) {
      // A rebuilt database holds only what this run indexes.
      for (const auto& [path, state] : known) {
        if (present.count(path) == 0) {
          forget(path);
          ++uncommitted;
        }
      }
    }
    for (const std::string& path : vanished) {
      forget(path);
      ++totals.removed;
      ++uncommitted;
    }
    Exchange exchange(jobs.size(), kAheadPerStream * (pool ? pool->size() : 1));
    std::vector<std::thread> workers;
    for (std::size_t i = 0; pool && i < pool->size(); ++i) {
      workers.emplace_back(work, std::ref(exchange), std::ref(pool->at(i)), std::cref(options),
                           std::cref(jobs));
    }
    try {
      for (std::size_t index = 0; index < jobs.size(); ++index) {
        std::optional<Outcome> outcome = exchange.await(index, progress, totals.bytes);
        if (!outcome.has_value()) break;
        const Input& input = *jobs[index].input;
        const std::string path = input.isStdin ? std::string("-") : input.path;
        if (outcome->unchanged) {
          database.set_metadata(fileStateKey(path), outcome->state->encode());
          ++totals.unchanged;
          ++uncommitted;
          continue;
        }
        totals.bytes += outcome->result.bytes;
        const std::string reports = formatDocumentReports(outcome->result, false);
        if (!reports.empty()) {
          progress.clear();
          std::fwrite(reports.data(), 1, reports.size(), stderr);
        }
        if (!outcome->result.converted()) {
          // Not indexed, and what the database held of it goes: the next run tries again.
          if (outcome->result.serviced || !outcome->result.failure.empty()) forget(path);
          ++uncommitted;
          ++totals.failed;
          continue;
        }
        database.delete_document(fileTerm(path));
        for (Xapian::Document& document : outcome->documents) database.add_document(document);
        totals.documents += outcome->documents.size();
        uncommitted += outcome->documents.size() + 1;
        tables.names.merge(outcome->names);
        if (outcome->state.has_value()) {
          database.set_metadata(fileStateKey(path), outcome->state->encode());
        }
        ++totals.indexed;
        if (uncommitted >= options.batch) commit();
      }
    } catch (...) {
      exchange.stop();
      for (std::thread& worker : workers) worker.join();
      throw;
    }
    exchange.stop();
    for (std::thread& worker : workers) worker.join();
    commit();
  } catch (const Xapian::Error& error) {
    progress.clear();
    say(displayName(options.database) + ": " + error.get_description());
    return kExitFailed;
  }
  progress.clear();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!options.quiet) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "%zu indexed (%zu Xapian documents), %zu unchanged, %zu failed, %zu removed; "
                  "%llu documents in the database; %.2f s",
                  totals.indexed, totals.documents, totals.unchanged, totals.failed, totals.removed,
                  static_cast<unsigned long long>(database.get_doccount()), seconds);
    say(line);
  }
  if (totals.failed > 0 || !fruitless.empty()) status = kExitFailed;
  return status;
}

}  // namespace
}  // namespace fltxml::index

namespace fltxml {

int runIndexCommand(int argc, char** argv) { return index::runIndex(argc, argv); }

}  // namespace fltxml
