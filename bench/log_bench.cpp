// Throughput and caller latency of the log against spdlog's asynchronous
// logger on its rotating file sink, with the same lines, the same rotation
// and no line dropped by either. Every run is checked afterwards: each line
// present once, whole, and each thread's lines in order across the
// generations.
//
// Usage: log_bench [folder]   (default: a folder under the system's temp)
// LOG_BENCH_THREADS (a comma-separated list, 1,4,16 by default) and
// LOG_BENCH_RUNS (5) choose the thread counts and the runs of each.

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "support/uLog.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 1000000;
constexpr std::int32_t kRotateSize = 10 * 1024 * 1024;
constexpr int kGenerations = 30;  // 1M lines of 110 bytes fill 11
constexpr int kBursts = 200;
constexpr int kBurstCalls = 50;

std::vector<int> ThreadCounts() {
  const char* list = std::getenv("LOG_BENCH_THREADS");
  std::vector<int> counts;
  for (const char* at = list != nullptr ? list : "1,4,16"; *at != '\0';) {
    char* end = nullptr;
    const long count = std::strtol(at, &end, 10);
    if (end == at) break;
    if (count > 0) counts.push_back(static_cast<int>(count));
    at = *end == ',' ? end + 1 : end;
  }
  return counts;
}

int Runs() {
  const char* runs = std::getenv("LOG_BENCH_RUNS");
  return runs != nullptr && std::atoi(runs) > 0 ? std::atoi(runs) : 5;
}

// "thread TT seq SSSSSSS " and the payload: with the log's 37 bytes before
// the text and CR LF after it, a line of 110 bytes.
const std::string kPayload(49, 'x');

std::string Text(int thread, int seq) {
  char head[32];
  std::snprintf(head, sizeof head, "thread %02d seq %07d ", thread, seq);
  return head + kPayload;
}

// One logger under test: Log may be called from many threads; Finish
// returns when every line is on disk.
class Logger {
 public:
  virtual ~Logger() = default;
  virtual void Log(const std::string& text) = 0;
  virtual void Finish() = 0;
};

class OurLogger : public Logger {
 public:
  explicit OurLogger(const fs::path& folder)
      : log_(std::make_unique<tarnex::TLog>((folder / "drv.exe").string(), -1, tarnex::llSER,
                                            kRotateSize, kGenerations)) {
    log_->EndInitBlock();
  }
  void Log(const std::string& text) override { log_->Write(tarnex::llSER, text); }
  void Finish() override { log_.reset(); }
  static const char* Name() { return "tarnex"; }
  static std::string Base() { return "drv"; }

 private:
  std::unique_ptr<tarnex::TLog> log_;
};

class SpdLogger : public Logger {
 public:
  explicit SpdLogger(const fs::path& folder)
      : pool_(std::make_shared<spdlog::details::thread_pool>(8192, 1)) {
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        (folder / "spd.log").string(), kRotateSize, kGenerations);
    logger_ = std::make_shared<spdlog::async_logger>("bench", sink, pool_,
                                                     spdlog::async_overflow_policy::block);
    // The log's own line: "[dd.mm.yy hh:nn:ss.zzz] [SER]" and its indentation.
    logger_->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "[%d.%m.%y %H:%M:%S.%e] [SER]        %v", spdlog::pattern_time_type::local, "\r\n"));
  }
  void Log(const std::string& text) override { logger_->info(text); }
  void Finish() override {
    pool_.reset();    // joins the worker once it has taken every queued line
    logger_.reset();  // closes the file
  }
  static const char* Name() { return "spdlog"; }
  static std::string Base() { return "spd"; }

 private:
  std::shared_ptr<spdlog::details::thread_pool> pool_;
  std::shared_ptr<spdlog::async_logger> logger_;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Parses "[" stamp "] [SER]        " Text(thread, seq) CR, checking every
// byte after the stamp.
bool IsLine(const std::string& line, int& thread, int& seq) {
  const std::string tag = "] [SER]        ";
  const std::size_t textAt = 1 + 19 + 2 * tarnex::platform::TimeSeparator().size() + tag.size();
  if (line.size() <= textAt || line[0] != '[' ||
      line.compare(textAt - tag.size(), tag.size(), tag) != 0) {
    return false;
  }
  if (std::sscanf(line.c_str() + textAt, "thread %2d seq %7d ", &thread, &seq) != 2) return false;
  return line.compare(textAt, std::string::npos, Text(thread, seq) + "\r") == 0;
}

// Every line once, whole, each thread's in order, oldest generation first.
bool Verify(const fs::path& folder, const std::string& base, const std::string& header, int threads,
            std::string& why) {
  std::vector<fs::path> files;
  for (int k = kGenerations; k >= 1; --k) {
    const fs::path generation = folder / (base + "." + std::to_string(k) + ".log");
    if (fs::exists(generation)) files.push_back(generation);
  }
  if (fs::exists(folder / (base + ".log"))) files.push_back(folder / (base + ".log"));
  if (fs::exists(folder / (base + "." + std::to_string(kGenerations + 1) + ".log"))) {
    why = "more generations than kept";
    return false;
  }
  std::vector<int> next(static_cast<std::size_t>(threads), 0);
  const int perThread = kLines / threads;
  for (const fs::path& file : files) {
    const std::string content = ReadAll(file);
    if (content.compare(0, header.size(), header) != 0) {
      why = file.filename().string() + ": header";
      return false;
    }
    std::size_t start = header.size();
    while (start < content.size()) {
      std::size_t end = content.find('\n', start);
      if (end == std::string::npos) end = content.size();
      const std::string line = content.substr(start, end - start);
      start = end + 1;
      int t = -1;
      int seq = -1;
      if (!IsLine(line, t, seq) || t < 0 || t >= threads ||
          seq != next[static_cast<std::size_t>(t)]) {
        why = file.filename().string() + ": " + line.substr(0, 80);
        return false;
      }
      ++next[static_cast<std::size_t>(t)];
    }
  }
  for (int t = 0; t < threads; ++t) {
    if (next[static_cast<std::size_t>(t)] != perThread) {
      why = "thread " + std::to_string(t) + " has " +
            std::to_string(next[static_cast<std::size_t>(t)]) + " lines";
      return false;
    }
  }
  return true;
}

// Seconds from the start of the first line until all are on disk.
template <class L>
double ThroughputRun(const fs::path& folder, int threads, const std::string& header) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::vector<std::vector<std::string>> texts(static_cast<std::size_t>(threads));
  const int perThread = kLines / threads;
  for (int t = 0; t < threads; ++t) {
    for (int s = 0; s < perThread; ++s) texts[static_cast<std::size_t>(t)].push_back(Text(t, s));
  }
  L logger(folder);
  std::latch start(threads + 1);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      start.arrive_and_wait();
      for (const std::string& text : texts[static_cast<std::size_t>(t)]) logger.Log(text);
    });
  }
  start.arrive_and_wait();
  const Clock::time_point begin = Clock::now();
  for (std::thread& worker : workers) worker.join();
  logger.Finish();
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  std::string why;
  if (!Verify(folder, L::Base(), header, threads, why)) {
    std::fprintf(stderr, "%s, %d threads: LINES LOST OR DAMAGED: %s\n", L::Name(), threads,
                 why.c_str());
    std::exit(1);
  }
  fs::remove_all(folder);
  return seconds;
}

struct Latency {
  double p50 = 0;
  double p999 = 0;
};

// Single calls timed in short bursts with pauses between them, so that the
// back end keeps up and the caller's own cost shows.
template <class L>
Latency LatencyRun(const fs::path& folder, int threads) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::vector<std::vector<double>> samples(static_cast<std::size_t>(threads));
  {
    L logger(folder);
    std::latch start(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        std::vector<double>& mine = samples[static_cast<std::size_t>(t)];
        mine.reserve(kBursts * kBurstCalls);
        const std::string text = Text(t, 0);
        start.arrive_and_wait();
        for (int b = 0; b < kBursts; ++b) {
          for (int c = 0; c < kBurstCalls; ++c) {
            const Clock::time_point before = Clock::now();
            logger.Log(text);
            mine.push_back(std::chrono::duration<double, std::nano>(Clock::now() - before).count());
          }
          std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
    logger.Finish();
  }
  fs::remove_all(folder);
  std::vector<double> all;
  for (const auto& mine : samples) all.insert(all.end(), mine.begin(), mine.end());
  std::sort(all.begin(), all.end());
  return {all[all.size() / 2], all[std::min(all.size() - 1, all.size() * 999 / 1000)]};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string OurHeader() {
  const std::string crlf = "\r\n";
  return "\xEF\xBB\xBF" + crlf + std::string(12, '+') + " copy of init block enter { " +
         std::string(42, '+') + crlf + crlf + crlf + std::string(12, '-') +
         " copy of init block leave } " + std::string(40, '-') + crlf + crlf;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path root =
      argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tarnex-log-bench";
  const int runs = Runs();
  std::printf("%d lines per run, %d runs, medians; %u cores; folder %s\n", kLines, runs,
              std::thread::hardware_concurrency(), root.c_str());
  std::printf("%7s | %12s %12s %7s | %9s %9s %9s %9s %7s %7s\n", "threads", "ours l/s",
              "spdlog l/s", "thr o/s", "ours p50", "spd p50", "ours p999", "spd p999", "p50 s/o",
              "p999 s/o");
  for (int threads : ThreadCounts()) {
    std::vector<double> ours, theirs, oursP50, theirsP50, oursP999, theirsP999;
    for (int run = 0; run < runs; ++run) {
      // Alternate which logger goes first, so that neither always meets a
      // cold or a warm page cache.
      if (run % 2 == 0) {
        ours.push_back(kLines / ThroughputRun<OurLogger>(root / "ours", threads, OurHeader()));
        theirs.push_back(kLines / ThroughputRun<SpdLogger>(root / "spd", threads, ""));
      } else {
        theirs.push_back(kLines / ThroughputRun<SpdLogger>(root / "spd", threads, ""));
        ours.push_back(kLines / ThroughputRun<OurLogger>(root / "ours", threads, OurHeader()));
      }
      const Latency o = LatencyRun<OurLogger>(root / "ours", threads);
      const Latency s = LatencyRun<SpdLogger>(root / "spd", threads);
      oursP50.push_back(o.p50);
      oursP999.push_back(o.p999);
      theirsP50.push_back(s.p50);
      theirsP999.push_back(s.p999);
    }
    const double o = Median(ours), s = Median(theirs);
    const double op50 = Median(oursP50), sp50 = Median(theirsP50);
    const double op999 = Median(oursP999), sp999 = Median(theirsP999);
    std::printf("%7d | %12.0f %12.0f %7.2f | %7.0fns %7.0fns %7.0fns %7.0fns %7.2f %7.2f\n",
                threads, o, s, o / s, op50, sp50, op999, sp999, sp50 / op50, sp999 / op999);
    std::fflush(stdout);
  }
  std::printf("every line of every run present once, whole and in order\n");
  fs::remove_all(root);
  return 0;
}
