#include "support/uFileNames.h"

#include <filesystem>

namespace tarnex {

namespace {

// Index of the extension's dot, or npos when the last component has none.
std::size_t ExtensionStart(const std::string& fileName) {
  const char delimiters[] = {'/', static_cast<char>(std::filesystem::path::preferred_separator),
                             '\0'};
  const std::size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos) return dot;
  const std::size_t delimiter = fileName.find_last_of(delimiters);
  return delimiter != std::string::npos && delimiter > dot ? std::string::npos : dot;
}

}  // namespace

std::string ExtractFileExt(const std::string& fileName) {
  const std::size_t dot = ExtensionStart(fileName);
  return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
  const std::size_t dot = ExtensionStart(fileName);
  return (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + extension;
}

}  // namespace tarnex
