// index_command.cpp - `fltxml index`: documents converted on the module's
// streams (one worker thread each), their Xapian documents written by one
// writer thread per shard of the database (shard_layout.h), each in input
// order and committed in batches. The files' states are committed with their
// documents, so a run stopped at any moment leaves a database that opens,
// holding every batch committed, and the next run indexes what the stopped
// one had not committed. Shards the run rewrote largely are compacted at
// the end.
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
#include "shard_layout.h"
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

// Runs a step on the database; false after saying why it failed (its own
// reason, or a Xapian or file system error), naming the database.
template <typename Step>
bool onDatabase(const std::string& database, const Step& step) {
  std::string reason;
  try {
    if (step(&reason)) return true;
  } catch (const Xapian::Error& error) {
    reason = error.get_description();
  } catch (const fs::filesystem_error& error) {
    reason = error.what();
  }
  say(displayName(database) + ": " + reason);
  return false;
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
  // The outcome of job `index`, once a worker has put it; nothing when the
  // run stops.
  std::optional<Outcome> await(std::size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return outcomes_[index].has_value() || stop_; });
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
  std::size_t written() {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
  }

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

std::string pathOf(const Input& input) { return input.isStdin ? std::string("-") : input.path; }

struct Totals {
  std::size_t indexed = 0;
  std::size_t unchanged = 0;
  std::size_t failed = 0;
  std::size_t removed = 0;
  std::size_t documents = 0;  // Xapian documents written
  uint64_t bytes = 0;

  void add(const Totals& other) {
    indexed += other.indexed;
    unchanged += other.unchanged;
    failed += other.failed;
    removed += other.removed;
    documents += other.documents;
    bytes += other.bytes;
  }
};

// The progress line and the reports of the writers, which share stderr.
class Console {
 public:
  void report(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    progress_.clear();
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
  void update(std::size_t done, std::size_t total, uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    progress_.update(done, total, bytes);
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    progress_.clear();
  }

 private:
  std::mutex mutex_;
  Progress progress_;
};

// What one writer thread does to its shard.
struct ShardWork {
  Xapian::WritableDatabase* database = nullptr;
  std::vector<std::size_t> jobs;    // indices into the jobs, in input order
  std::vector<std::string> forget;  // files whose documents go, before the jobs
  std::size_t vanished = 0;         // how many of those are gone from their directory
  NameTables tables;                // every name the database holds, and this run's
  Totals totals;
  std::atomic<uint64_t>* bytes = nullptr;  // shared by the writers, for the progress line
  std::optional<std::string> failure;      // a Xapian error that stopped it
};

void writeSettings(Xapian::WritableDatabase& database, const NameTables& tables,
                   const Settings& wanted) {
  tables.write(database);
  database.set_metadata(std::string(meta::kFormat), std::string(meta::kFormatVersion));
  database.set_metadata(std::string(meta::kStyle), wanted.style);
  database.set_metadata(std::string(meta::kRecord), wanted.record);
  database.set_metadata(std::string(meta::kStem), wanted.stem);
}

void writeShard(ShardWork& shard, Exchange& exchange, const std::vector<Job>& jobs,
                const IndexOptions& options, const Settings& wanted, Console& console) {
  Xapian::WritableDatabase& database = *shard.database;
  std::size_t uncommitted = 0;
  const auto commit = [&] {
    writeSettings(database, shard.tables, wanted);
    database.commit();
    uncommitted = 0;
  };
  const auto forget = [&](const std::string& path) {
    database.delete_document(fileTerm(path));
    database.set_metadata(fileStateKey(path), {});
  };
  try {
    Totals& totals = shard.totals;
    for (const std::string& path : shard.forget) {
      forget(path);
      ++uncommitted;
    }
    totals.removed = shard.vanished;
    for (const std::size_t index : shard.jobs) {
      std::optional<Outcome> outcome = exchange.await(index);
      if (!outcome.has_value()) break;
      const std::string path = pathOf(*jobs[index].input);
      if (outcome->unchanged) {
        database.set_metadata(fileStateKey(path), outcome->state->encode());
        ++totals.unchanged;
        ++uncommitted;
        continue;
      }
      totals.bytes += outcome->result.bytes;
      *shard.bytes += outcome->result.bytes;
      const std::string reports = formatDocumentReports(outcome->result, false);
      if (!reports.empty()) console.report(reports);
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
      shard.tables.names.merge(outcome->names);
      if (outcome->state.has_value()) {
        database.set_metadata(fileStateKey(path), outcome->state->encode());
      }
      ++totals.indexed;
      if (uncommitted >= options.batch) commit();
    }
    if (uncommitted > 0) commit();
  } catch (const Xapian::Error& error) {
    shard.failure = error.get_description();
    exchange.stop();
  } catch (const std::exception& error) {
    shard.failure = std::string("host failure: ") + error.what();
    exchange.stop();
  }
}

// Says which zones the database holds under one prefix (a long name is
// shortened to a hash: two can meet).
void warnSharedPrefixes(const std::string& database, const UsedNames& names) {
  std::map<std::string, std::string> byPrefix;
  for (const std::string& zone : names.zones) {
    const auto [at, added] = byPrefix.emplace(zonePrefix(zone), zone);
    if (added) continue;
    say(displayName(database) + ": zones " + at->second + " and " + zone +
        std::string(say::kSharedPrefix) + at->first + std::string(say::kSharedPrefixMeans));
  }
}

uint64_t sizeOf(const Job& job) { return job.stamp.has_value() ? job.stamp->size : 0; }

// Gives each new file (no owner yet) a shard: the new files in the order of
// their paths, cut into runs of about equal bytes, one a shard, so that the
// writers, which take most of a run's time, finish together, and files of
// one directory or name stem, which share words, share a shard (a word's
// postings then stay together when the shards are merged).
void placeNewFiles(const std::vector<Job>& jobs, std::vector<std::optional<std::size_t>>* owners,
                   std::size_t shardCount) {
  std::vector<uint64_t> load(shardCount, 0);
  uint64_t total = 0;
  std::vector<std::size_t> fresh;
  for (std::size_t index = 0; index < jobs.size(); ++index) {
    total += sizeOf(jobs[index]);
    if (!(*owners)[index].has_value()) {
      fresh.push_back(index);
    } else {
      load[*(*owners)[index]] += sizeOf(jobs[index]);
    }
  }
  std::stable_sort(fresh.begin(), fresh.end(), [&](std::size_t a, std::size_t b) {
    return jobs[a].input->path < jobs[b].input->path;
  });
  const uint64_t share = total / shardCount;
  std::size_t shard = 0;
  for (const std::size_t index : fresh) {
    // On to the next shard where this file would end past the share more than
    // it would fall short of it.
    while (shard + 1 < shardCount && load[shard] + sizeOf(jobs[index]) / 2 > share) ++shard;
    (*owners)[index] = shard;
    load[shard] += sizeOf(jobs[index]);
  }
}

// The jobs in the order the streams take them: each next from the shard
// whose writer has been given the fewest bytes, so that every writer has
// work from the start.
void interleave(std::vector<Job>* jobs, std::vector<std::optional<std::size_t>>* owners,
                std::size_t shardCount) {
  std::vector<std::vector<std::size_t>> queues(shardCount);
  for (std::size_t index = 0; index < jobs->size(); ++index) {
    queues[*(*owners)[index]].push_back(index);
  }
  std::vector<std::size_t> next(shardCount, 0);
  std::vector<uint64_t> given(shardCount, 0);
  std::vector<Job> ordered;
  std::vector<std::optional<std::size_t>> orderedOwners;
  while (ordered.size() < jobs->size()) {
    std::size_t pick = shardCount;
    for (std::size_t shard = 0; shard < shardCount; ++shard) {
      if (next[shard] < queues[shard].size() &&
          (pick == shardCount || given[shard] < given[pick])) {
        pick = shard;
      }
    }
    const std::size_t index = queues[pick][next[pick]++];
    given[pick] += sizeOf((*jobs)[index]) + 1;
    ordered.push_back((*jobs)[index]);
    orderedOwners.push_back(pick);
  }
  *jobs = std::move(ordered);
  *owners = std::move(orderedOwners);
}

// Whether the shards are worth merging and compacting at the end of a run:
// when the run wrote a good part of what they hold (a first run, a rebuild,
// a large update), not for a few changed files in a large database.
bool worthMerging(const Totals& totals, Xapian::doccount held) {
  constexpr std::size_t kShare = 4;
  return totals.documents > 0 && totals.documents * kShare >= held;
}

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

  // A shard for each stream that has documents to write.
  ShardLayout layout;
  const auto shardCount = static_cast<unsigned>(std::clamp<std::size_t>(
      std::min<std::size_t>(conversion.jobs, inputs.size()), 1, kMaxShardCount));
  if (!onDatabase(options.database, [&](std::string* why) {
        return layout.open(options.database, shardCount, why);
      })) {
    return kExitFailed;
  }
  const Settings wanted{styleDir, queryName(options.recordZone), options.stemLanguage};
  bool rebuild = options.rebuild;
  for (std::size_t i = 0; i < layout.size() && !rebuild; ++i) {
    if (layout.at(i).get_doccount() == 0) continue;
    if (!(Settings::of(layout.at(i)) == wanted)) {
      say(displayName(options.database) +
          ": made with another style, record zone or stemmer: indexing every document again");
      rebuild = true;
    }
  }

  // What the database holds, and the shard of each known file.
  std::map<std::string, FileState> known;
  std::map<std::string, std::size_t> holder;
  NameTables held;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    held.names.merge(NameTables::read(layout.at(i)).names);
    for (FileState& state : allFileStates(layout.at(i))) {
      holder.emplace(state.path, i);
      known.emplace(state.path, std::move(state));
    }
  }
  std::set<std::string> present;
  for (const Input& input : inputs) {
    if (!input.isStdin && input.problem.empty()) present.insert(input.path);
  }
  // Files gone from an indexed directory.
  std::vector<std::string> vanished;
  for (const auto& entry : known) {
    const std::string& path = entry.first;
    std::error_code error;
    const bool under = std::any_of(directories.begin(), directories.end(),
                                   [&](const std::string& dir) { return isUnder(path, dir); });
    if (under && present.count(path) == 0 && !fs::exists(path, error)) vanished.push_back(path);
  }
  if (rebuild) {
    // A rebuilt database holds only what this run indexes: it starts empty.
    if (!onDatabase(options.database, [&](std::string*) {
          layout.restart(shardCount);
          return true;
        })) {
      return kExitFailed;
    }
    known.clear();
    holder.clear();
    held = NameTables();
  }

  std::vector<Job> jobs;
  std::vector<std::optional<std::size_t>> owners;  // nothing: a new file, placed below
  std::size_t fresh = 0;
  for (const Input& input : inputs) {
    if (!inShard(options, pathOf(input))) continue;
    Job job;
    job.input = &input;
    std::optional<std::size_t> owner;
    if (const auto at = holder.find(pathOf(input)); at != holder.end()) owner = at->second;
    if (!input.isStdin && input.problem.empty()) {
      job.stamp = stampFile(input.path);
      const auto found = known.find(input.path);
      if (found != known.end()) job.known = found->second;
      if (!rebuild && job.stamp && job.known) {
        if (job.stamp->sameStamp(*job.known)) continue;
        job.plan = Plan::kCheckHash;
      }
    }
    // Standard input and a file that cannot be read have no state, and
    // nothing to place by: their documents, if any, are in the first shard.
    if (!owner.has_value() && !job.stamp.has_value()) owner = 0;
    if (!owner.has_value()) ++fresh;
    jobs.push_back(job);
    owners.push_back(owner);
  }
  // New files get shards of their own, one a stream, where there are fewer.
  try {
    layout.grow(std::min<std::size_t>(shardCount, layout.size() + fresh));
  } catch (const Xapian::Error& error) {
    say(displayName(options.database) + ": " + error.get_description());
    return kExitFailed;
  } catch (const fs::filesystem_error& error) {
    say(displayName(options.database) + ": " + error.what());
    return kExitFailed;
  }
  std::vector<ShardWork> shards(layout.size());
  std::atomic<uint64_t> bytes{0};
  for (std::size_t i = 0; i < layout.size(); ++i) {
    shards[i].database = &layout.at(i);
    shards[i].bytes = &bytes;
    shards[i].tables = held;
  }
  placeNewFiles(jobs, &owners, layout.size());
  interleave(&jobs, &owners, layout.size());
  for (std::size_t index = 0; index < jobs.size(); ++index) {
    shards[*owners[index]].jobs.push_back(index);
  }
  for (const std::string& path : vanished) {
    if (rebuild) {
      ++shards[0].vanished;
      continue;
    }
    ShardWork& shard = shards[holder[path]];
    shard.forget.push_back(path);
    ++shard.vanished;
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

  const auto start = std::chrono::steady_clock::now();
  Console console;
  Exchange exchange(jobs.size(), kAheadPerStream * (pool ? pool->size() : 1));
  std::vector<std::thread> workers;
  for (std::size_t i = 0; pool && i < pool->size(); ++i) {
    workers.emplace_back(work, std::ref(exchange), std::ref(pool->at(i)), std::cref(options),
                         std::cref(jobs));
  }
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  std::size_t running = shards.size();
  std::vector<std::thread> writers;
  writers.reserve(shards.size());
  for (ShardWork& shard : shards) {
    writers.emplace_back([&] {
      writeShard(shard, exchange, jobs, options, wanted, console);
      {
        std::lock_guard<std::mutex> lock(doneMutex);
        --running;
      }
      doneSignal.notify_all();
    });
  }
  {
    std::unique_lock<std::mutex> lock(doneMutex);
    while (
        !doneSignal.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; })) {
      console.update(exchange.written(), jobs.size(), bytes);
    }
  }
  for (std::thread& writer : writers) writer.join();
  exchange.stop();
  for (std::thread& worker : workers) worker.join();
  console.clear();

  Totals totals;
  NameTables names;
  for (const ShardWork& shard : shards) {
    if (shard.failure.has_value()) {
      say(displayName(options.database) + ": " + *shard.failure);
      return kExitFailed;
    }
    totals.add(shard.totals);
    names.names.merge(shard.tables.names);
  }
  warnSharedPrefixes(options.database, names.names);
  Xapian::doccount documents = 0;
  try {
    // Every shard lists every name, so that the first, which the search
    // reads through the stub, knows them all.
    for (std::size_t i = 0; i < shards.size(); ++i) {
      writeSettings(layout.at(i), names, wanted);
      layout.at(i).commit();
    }
    documents = layout.documents();
    layout.close(worthMerging(totals, documents));
  } catch (const Xapian::Error& error) {
    say(displayName(options.database) + ": " + error.get_description());
    return kExitFailed;
  } catch (const fs::filesystem_error& error) {
    say(displayName(options.database) + ": " + error.what());
    return kExitFailed;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!options.quiet) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "%zu indexed (%zu Xapian documents), %zu unchanged, %zu failed, %zu removed; "
                  "%llu documents in the database; %.2f s",
                  totals.indexed, totals.documents, totals.unchanged, totals.failed, totals.removed,
                  static_cast<unsigned long long>(documents), seconds);
    say(line);
  }
  return totals.failed > 0 || !fruitless.empty() ? kExitFailed : kExitOk;
}

}  // namespace
}  // namespace fltxml::index

namespace fltxml {

int runIndexCommand(int argc, char** argv) { return index::runIndex(argc, argv); }

}  // namespace fltxml
