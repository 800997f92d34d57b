#include "common/test_util.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace tarnex::test {

TempDir::TempDir() {
  const char* root = std::getenv("TARNEX_TEST_TMP");
  // Absolute, in the system's own form: on Windows with its drive and
  // backslashes, as the paths the code under test makes.
  const std::filesystem::path base = std::filesystem::absolute(
      root != nullptr ? std::filesystem::path(root) : std::filesystem::temp_directory_path());
  std::filesystem::create_directories(base);
  std::random_device rd;
  for (;;) {
    path_ = base / ("t" + std::to_string(rd()));
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tarnex::test
