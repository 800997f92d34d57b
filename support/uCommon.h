// Small helpers shared by the driver's modules: text cutters, the program
// file's path, code-page conversion to UTF-8, system error texts, checked
// library loading and the program's own version data.
//
// Thread safety: no function keeps state; all may be called from any thread
// at the same time. None raises for a failure it reports: each gives an
// empty text, an error text, a fallback value or the caller's default.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dynlib.h"

namespace tarnex {

// Code pages that callers name.
inline constexpr std::uint32_t CP_ACP = 0;  // the system's ANSI code page
inline constexpr std::uint32_t CP_OEM_RUSSIAN = 866;
inline constexpr std::uint32_t CP_WINDOWS_CYRILLIC = 1251;
inline constexpr std::uint32_t CP_WINDOWS_LATIN1 = 1252;
inline constexpr std::uint32_t CP_UTF8 = 65001;

// Field `fieldNo` (counted from 1) of `text` split at `delimiter`, which may
// be longer than one byte; the last field is closed by the end of the text.
// Empty when fieldNo < 1, when there are fewer fields, or when the
// delimiter is empty. Comparison is byte by byte, case included.
std::string GetDelimitedField(const std::string& text, const std::string& delimiter,
                              std::int32_t fieldNo);

// The text after the first `startMarker`, cut before the first `endMarker`
// that follows it (uncut when there is none or it is empty). Empty when the
// start marker is absent or empty. Note the order: end marker first.
std::string ExtractAfterMarker(const std::string& text, const std::string& endMarker,
                               const std::string& startMarker);

// Full path of the running program file, at most 255 bytes (a longer path
// is cut); empty when the platform gives none.
std::string GetModulePath();

// The bytes, read in `codePage`, as UTF-16. Empty for empty bytes and for a
// code page the platform does not know. CP_ACP is the system's ANSI code
// page (on POSIX: the codeset of the user's locale; UTF-8, ASCII or an
// unknown codeset mean the bytes are read as UTF-8).
std::u16string AnsiToWideCP(std::uint32_t codePage, const std::string& bytes);

// The UTF-8 form of AnsiToWideCP(codePage, bytes); empty on the same terms.
std::string AnsiToUtf8CP(std::uint32_t codePage, const std::string& bytes);

// UTF-8 text in the system's ANSI code page, as the system and the gateway
// take names; characters the code page cannot write become "?".
std::string Utf8ToAnsi(const std::string& text);

// "Windows error: 0x%s - %s" for the calling thread's last error code (eight
// upper-case hex digits, then SysErrorMessageUtf8 of it); empty when the
// code is 0. Must be the first platform call after the one that failed.
[[nodiscard]] std::string GetLastErrorText();

// The system's message for the error code in UTF-8, with trailing control
// characters, blanks and full stops removed, at most 511 bytes. Empty when
// the system has no text for the code or its text exceeds 255 UTF-16 units.
[[nodiscard]] std::string SysErrorMessageUtf8(std::uint32_t errorCode);

// The same text in the system's ANSI code page, for the texts that go to the
// system's ANSI channels (the debugger output, the event log, the error
// box) along with file names in that code page.
[[nodiscard]] std::string SysErrorMessageAnsi(std::uint32_t errorCode);

// Loads the library by its file name, unchanged, and stores the handle the
// loader returned in `handle`, whatever it is. Returns an empty text on
// success, else "Unable to load library %s. %s" (the name, the loader's
// error text).
[[nodiscard]] std::string LoadLibraryChecked(const std::string& fileName,
                                             platform::LibraryHandle& handle);

// Looks the export up and stores its address in `address` (null on
// failure). Returns an empty text on success, else "Unable to find
// procedure %s. %s" (the name, the loader's error text).
[[nodiscard]] std::string GetProcAddressChecked(platform::LibraryHandle handle,
                                                const std::string& name, void*& address);

// Part `partNo` of the program's file version: 1 major, 2 minor, 3 release,
// 4 build. 0 for any other part number or when there are no version data.
std::uint16_t GetVersionPart(std::int32_t partNo);

// "major.minor.release.build" in decimal, or "Unknown version" when there
// are no version data.
std::string GetVersionString();

// The program's description in UTF-8, or `defaultText` unchanged when there
// are no version data or they hold no description.
std::string GetFileDescription(const std::string& defaultText);

}  // namespace tarnex
