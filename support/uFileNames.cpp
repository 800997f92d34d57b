/*
 * Cuts file names into parts by text search alone, without asking the file system. Two helpers
 * find the last path delimiter and the extension's dot. The public functions cut there, taking
 * npos to mean that the part is absent.
 */
#include "support/uFileNames.h"

#include "platform/file_system.h"

namespace tarnex {

namespace {

// Index of the last path delimiter, or npos.
std::size_t LastDelimiter(const std::string& fileName) {
  // The zero ends the set, which find_last_of reads as a C string.
  const char delimiters[] = {'/', platform::kPathDelimiter, '\0'};
  return fileName.find_last_of(delimiters);
}

// Index of the extension's dot, or npos when the last component has none.
std::size_t ExtensionStart(const std::string& fileName) {
  const std::size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos) return dot;
  const std::size_t delimiter = LastDelimiter(fileName);
  // In "a.b/c" the delimiter at 3 follows the dot at 1, so there is no extension.
  return delimiter != std::string::npos && delimiter > dot ? std::string::npos : dot;
}

}  // namespace

std::string ExtractFileName(const std::string& fileName) {
  const std::size_t delimiter = LastDelimiter(fileName);
  return delimiter == std::string::npos ? fileName : fileName.substr(delimiter + 1);
}

std::string ExtractFileDir(const std::string& fileName) {
  const std::size_t delimiter = LastDelimiter(fileName);
  // The delimiter itself is dropped, so "/a" gives an empty text.
  return delimiter == std::string::npos ? std::string() : fileName.substr(0, delimiter);
}

std::string ExtractFileExt(const std::string& fileName) {
  const std::size_t dot = ExtensionStart(fileName);
  return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
  const std::size_t dot = ExtensionStart(fileName);
  // The extension must bring its own dot.
  return (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + extension;
}

}  // namespace tarnex
