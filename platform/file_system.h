// Files and folders by name. A name is text in the system's ANSI code page,
// handed to the system as it is (on POSIX the bytes of the name). Safe from
// any thread; nothing here keeps state.
#pragma once

#include <string>

namespace tarnex::platform {

// The system's own folder delimiter; "/" is taken as one everywhere.
#ifdef _WIN32
inline constexpr char kPathDelimiter = '\\';
#else
inline constexpr char kPathDelimiter = '/';
#endif

// The name as a full path, with "." and ".." resolved; the name unchanged
// when the system cannot expand it.
std::string ExpandFileName(const std::string& name);

// Creates the folder and every missing folder above it. True when the folder
// exists afterwards.
bool ForceDirectories(const std::string& folder);

// Whether a file of that name exists; a folder does not count.
bool FileExists(const std::string& name);

// Deletes the file. False when it could not be deleted (it does not exist,
// for instance).
bool RemoveFile(const std::string& name);

// Gives the file the new name, replacing a file of that name. False when the
// system refused.
bool RenameFile(const std::string& from, const std::string& to);

}  // namespace tarnex::platform
