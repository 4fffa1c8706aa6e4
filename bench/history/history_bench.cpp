// Listing must cost what it returns, not the file's age: list_history on a file of 1,000
// records and on one of 100,000 (the same newest records, mixed sizes, some unreadable lines),
// a plain read of the large file for scale, and the throughput of save_snapshot (each save on
// the disk before it answers). Then a file of nothing but lines too long to read
// (QUILLET_BENCH_UNREADABLE_MB, 256 by default): its listing time beside a plain read of it,
// and the listing's peak memory beside the line limit, which must bound it. Last, the listing
// of 500 records of 100 KB beside a plain read of its file: what the page's largest answer
// costs on the native side.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <map>
#include <utility>
#include <random>
#include <string>

#include "history/backward_lines.hpp"
#include "history/line_format.hpp"
#include "history/store.hpp"
#include "linux/posix_file.hpp"
#include "linux/system_clock.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quillet::history;

const quillet::posix::PosixFileAccess kFiles;

class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (fs::temp_directory_path() / "quillet-history-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;
  ~BenchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

BenchFolder& folder() {
  static BenchFolder instance;
  return instance;
}

// Line `age` counted from the end of the file (0 is the newest): mostly short notes, some
// pages, a few long documents; one line in ten is unreadable. Derived from `age` alone, so
// every file ends in the same lines whatever its length.
std::string line_at_age(std::size_t age) {
  std::mt19937_64 random(age);
  const int kind = std::uniform_int_distribution<int>(0, 99)(random);
  std::size_t size = 0;
  if (kind < 85) {
    size = std::uniform_int_distribution<std::size_t>(50, 500)(random);
  } else if (kind < 99) {
    size = std::uniform_int_distribution<std::size_t>(1'000, 4'000)(random);
  } else {
    size = std::uniform_int_distribution<std::size_t>(16'000, 64'000)(random);
  }
  std::string content(size, 'x');
  for (std::size_t i = 0; i < size; i += 60) content[i] = i % 120 == 0 ? '\n' : ' ';
  const HistoryItem item{std::to_string(1736412345678 + age), "2025-01-09 16:45:45", "autosave", "x x", 1, size,
                         "", "", 0, content};
  std::string line = encode_history_line(item);
  if (std::uniform_int_distribution<int>(0, 9)(random) == 0) line.resize(line.size() / 2);
  return line;
}

// A data folder whose history file holds `records` lines.
const fs::path& data_dir_with(std::size_t records) {
  static std::map<std::size_t, fs::path> made;
  auto [entry, fresh] = made.try_emplace(records, folder().path() / std::to_string(records));
  if (fresh) {
    fs::create_directories(entry->second);
    std::ofstream out(entry->second / kHistoryFileName, std::ios::binary);
    for (std::size_t age = records; age-- > 0;) out << line_at_age(age) << '\n';
  }
  return entry->second;
}

// A data folder whose history file holds 500 records of 100 KB each, as a long-used history
// of large texts does: the listing's answer is about 50 MB.
const fs::path& large_records_dir() {
  static const fs::path dir = [] {
    fs::path made = folder().path() / "large";
    fs::create_directories(made);
    std::ofstream out(made / kHistoryFileName, std::ios::binary);
    std::string content(100 * 1024, 'x');
    for (std::size_t i = 0; i < content.size(); i += 80) content[i] = '\n';
    for (std::size_t n = 0; n < kHistoryLimit; ++n) {
      const HistoryItem item{std::to_string(1736412345678 + n), "2025-01-09 16:45:45", "autosave", "record", 1281,
                             content.size(), "", "", 0, content};
      out << encode_history_line(item) << '\n';
    }
    return made;
  }();
  return dir;
}

// Each record of a listing starts its object with the key "id"; a text holding the same
// characters has its quotes escaped.
std::size_t records_in(const std::string& listing) {
  std::size_t count = 0;
  for (auto at = listing.find(R"({"id":")"); at != std::string::npos; at = listing.find(R"({"id":")", at + 1)) ++count;
  return count;
}

void list_history_in(benchmark::State& state, const fs::path& dir) {
  for (auto _ : state) {
    auto listing = list_history(kFiles, dir);
    if (!listing || records_in(*listing) != kHistoryLimit) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(listing);
  }
  state.counters["file_MB"] = static_cast<double>(fs::file_size(dir / kHistoryFileName)) / 1e6;
}

void list_history_of(benchmark::State& state) {
  list_history_in(state, data_dir_with(static_cast<std::size_t>(state.range(0))));
}

void list_large_records(benchmark::State& state) { list_history_in(state, large_records_dir()); }

void read_file(benchmark::State& state, const fs::path& file) {
  for (auto _ : state) {
    std::string text(fs::file_size(file), '\0');
    std::ifstream(file, std::ios::binary).read(text.data(), static_cast<std::streamsize>(text.size()));
    benchmark::DoNotOptimize(text);
  }
}

void read_large_records(benchmark::State& state) { read_file(state, large_records_dir() / kHistoryFileName); }

void read_whole_file(benchmark::State& state) {
  read_file(state, data_dir_with(static_cast<std::size_t>(state.range(0))) / kHistoryFileName);
}

void save_snapshot_of(benchmark::State& state) {
  const fs::path dir = folder().path() / ("save-" + std::to_string(state.range(0)));
  fs::remove_all(dir);
  const SnapshotPayload payload{"autosave", std::string(static_cast<std::size_t>(state.range(0)), 'y'), "", "", 0};
  const quillet::posix::SystemClock clock;
  for (auto _ : state) {
    if (!save_snapshot(kFiles, dir, payload, clock)) state.SkipWithError("save failed");
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

std::size_t unreadable_megabytes() {
  const char* wanted = std::getenv("QUILLET_BENCH_UNREADABLE_MB");
  return wanted != nullptr ? std::strtoull(wanted, nullptr, 10) : 256;
}

// A data folder whose history file holds only lines a little over the limit, with line feeds.
const fs::path& unreadable_data_dir() {
  static const fs::path dir = [] {
    fs::path made = folder().path() / "unreadable";
    fs::create_directories(made);
    std::ofstream out(made / kHistoryFileName, std::ios::binary);
    const std::string line = std::string(kMaxLineBytes + 1, 'x') + '\n';
    for (std::size_t total = 0; total < unreadable_megabytes() << 20; total += line.size()) out << line;
    return made;
  }();
  return dir;
}

// The largest resident size, in MB, of a child that runs `work` once, and of one that does nothing.
std::pair<double, double> peak_megabytes(const std::function<void()>& work) {
  const auto child_peak = [](const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
      body();
      ::_exit(0);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
  };
  return {child_peak(work), child_peak([] {})};
}

void list_unreadable_file(benchmark::State& state) {
  const fs::path& dir = unreadable_data_dir();
  for (auto _ : state) {
    auto listing = list_history(kFiles, dir);
    if (!listing || *listing != kNoRecords) state.SkipWithError("listing failed");
  }
  const auto [peak, idle] = peak_megabytes([&] { (void)list_history(kFiles, dir); });
  state.counters["file_MB"] = static_cast<double>(fs::file_size(dir / kHistoryFileName)) / 1e6;
  state.counters["peak_MB"] = peak;
  state.counters["idle_MB"] = idle;
  state.counters["limit_MB"] = static_cast<double>(kMaxLineBytes) / (1 << 20);
}

void read_unreadable_file(benchmark::State& state) {
  const fs::path file = unreadable_data_dir() / kHistoryFileName;
  std::string block(1 << 20, '\0');
  for (auto _ : state) {
    std::ifstream in(file, std::ios::binary);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size()))) benchmark::DoNotOptimize(block);
  }
}

BENCHMARK(list_history_of)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(read_whole_file)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(list_large_records)->Unit(benchmark::kMillisecond);
BENCHMARK(read_large_records)->Unit(benchmark::kMillisecond);
BENCHMARK(save_snapshot_of)->Arg(100)->Arg(10'000)->Arg(1'000'000)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(list_unreadable_file)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(read_unreadable_file)->Unit(benchmark::kMillisecond)->Iterations(3);

// Prints, after the usual table, the listing time of the large file against the small one.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (!run.error_occurred && run.iterations > 0) seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
      if (run.counters.contains("peak_MB")) unreadable_counters_ = run.counters;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto small = seconds_.find("list_history_of/1000");
    const auto large = seconds_.find("list_history_of/100000");
    const auto whole = seconds_.find("read_whole_file/100000");
    const auto unreadable = seconds_.find("list_unreadable_file/iterations:3");
    const auto unreadable_read = seconds_.find("read_unreadable_file/iterations:3");
    if (unreadable != seconds_.end() && unreadable_read != seconds_.end()) {
      std::cout << "listing a file of unreadable lines vs a plain read of it: "
                << unreadable->second / unreadable_read->second << "x\n";
      std::cout << "its peak memory: " << unreadable_counters_["peak_MB"].value << " MB against "
                << unreadable_counters_["idle_MB"].value << " MB for a process that lists nothing, for a "
                << unreadable_counters_["file_MB"].value << " MB file and a line limit of "
                << unreadable_counters_["limit_MB"].value << " MB\n";
    }
    const auto large_records = seconds_.find("list_large_records");
    const auto large_read = seconds_.find("read_large_records");
    if (large_records != seconds_.end() && large_read != seconds_.end()) {
      std::cout << "list_history of 500 records of 100 KB vs a plain read of the file: "
                << large_records->second / large_read->second << "x\n";
    }
    if (small == seconds_.end() || large == seconds_.end()) return;
    std::cout << "list_history 100,000 vs 1,000 records: " << large->second / small->second << "x (target <= 2x)\n";
    if (whole != seconds_.end()) {
      std::cout << "plain read of the 100,000-record file vs listing it: " << whole->second / large->second << "x\n";
    }
  }

 private:
  std::map<std::string, double> seconds_;
  benchmark::UserCounters unreadable_counters_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
