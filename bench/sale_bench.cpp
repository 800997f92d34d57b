// The driver's own cost of one sale, without HTTP: AUTHTRANSACTION sales
// through TerminalXMLCall against the gateway simulator (no delay, no
// journal), one after another on one thread, as the request handler calls
// it. Prints the wall time per sale, the heap allocations per sale counted
// by this program's operator new (the simulator's own are among them: its
// library resolves operator new to this program's, about 35 a sale), and
// the size of the answer. The log writes beside a program path in a fresh
// temporary folder, at the default log level. Then the cost of the one new
// GUID that every sale without a discount makes, alone.
//
// Usage: sale_bench GATEWAY_FOLDER [SALES [ROUNDS]]
//   GATEWAY_FOLDER holds zorbixssl.dll and a zorbix.cfg (may be empty);
//   SALES (20000) per round, ROUNDS (5); the median round is printed.
// Wall times on a shared machine vary by a fifth between runs; instruction
// counts do not. For them, run it under callgrind twice, with 1000 and with
// 3000 sales in one round, and take a sale's share of the difference in
// TerminalXMLCall's inclusive count (the zx* functions are the simulator's):
//   valgrind --tool=callgrind sale_bench GATEWAY_FOLDER 1000 1

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_documents.h"
#include "driver/uqvExport.h"
#include "support/uGuid.h"

namespace {

std::atomic<std::uint64_t> gAllocations{0};

constexpr std::int32_t kInstance = 1220;

using tarnex::bench::AuthInit;
using tarnex::bench::kSale;
using tarnex::bench::kSaleApproved;

bool Sale(std::string* answer = nullptr) {
  std::string text = tarnex::TerminalXMLCall(kInstance, kSale);
  const bool approved = text.find(kSaleApproved) != std::string::npos;
  if (answer != nullptr) *answer = std::move(text);
  return approved;
}

}  // namespace

void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sale_bench GATEWAY_FOLDER [SALES [ROUNDS]]\n");
    return EXIT_FAILURE;
  }
  std::string folder = argv[1];
  if (!folder.ends_with('/')) folder += '/';
  const int sales = argc > 2 ? std::atoi(argv[2]) : 20000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  if (sales <= 0 || rounds <= 0) return EXIT_FAILURE;

  const std::filesystem::path logs =
      std::filesystem::temp_directory_path() /
      ("sale_bench." + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directory(logs);
  tarnex::SetInstanceLogProgramPath((logs / "drv").string());

  const std::string init = tarnex::TerminalXMLCall(kInstance, AuthInit(folder));
  if (init.find("softErrorCode=\"0\"") == std::string::npos) {
    std::fprintf(stderr, "initialisation failed:\n%s\n", init.c_str());
    return EXIT_FAILURE;
  }
  std::string answer;
  if (!Sale(&answer)) {
    std::fprintf(stderr, "the sale was not approved:\n%s\n", answer.c_str());
    return EXIT_FAILURE;
  }

  struct Round {
    double microseconds;
    double allocations;
  };
  std::vector<Round> results;
  for (int r = 0; r < rounds; ++r) {
    const std::uint64_t allocationsBefore = gAllocations.load();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < sales; ++i) {
      if (!Sale()) return EXIT_FAILURE;
    }
    const std::chrono::duration<double, std::micro> elapsed =
        std::chrono::steady_clock::now() - start;
    results.push_back({elapsed.count() / sales,
                       static_cast<double>(gAllocations.load() - allocationsBefore) / sales});
  }
  std::sort(results.begin(), results.end(),
            [](const Round& a, const Round& b) { return a.microseconds < b.microseconds; });
  const Round& median = results[results.size() / 2];
  std::printf("sales per round %d, rounds %d, answer %zu bytes\n", sales, rounds, answer.size());
  std::printf("per sale: %.2f us (median round; fastest %.2f, slowest %.2f), %.1f allocations\n",
              median.microseconds, results.front().microseconds, results.back().microseconds,
              median.allocations);

  constexpr int kGuids = 200000;
  std::size_t guidBytes = 0;
  const auto guidStart = std::chrono::steady_clock::now();
  for (int i = 0; i < kGuids; ++i) guidBytes += tarnex::CreateGuidString().size();
  const std::chrono::duration<double, std::nano> guidElapsed =
      std::chrono::steady_clock::now() - guidStart;
  std::printf("new GUID: %.0f ns each (%zu bytes made)\n", guidElapsed.count() / kGuids, guidBytes);

  static_cast<void>(tarnex::TerminalXMLCall(kInstance, "<AUTHDONE/>"));
  std::error_code ignored;
  std::filesystem::remove_all(logs, ignored);
  return EXIT_SUCCESS;
}
