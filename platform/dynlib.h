// Run-time loading of shared libraries and lookup of their exports. Safe
// from any thread; the error text describes the calling thread's own last
// failure.
#pragma once

#include <optional>
#include <string>

namespace tarnex::platform {

// A loaded library as the loader gave it; null when the load failed.
struct LibraryTag;
using LibraryHandle = LibraryTag*;

// Loads the library by its file name, unchanged (the loader's search rules
// apply to a name without a folder). Returns the handle, null on failure.
// The library stays loaded until the process ends.
LibraryHandle OpenLibrary(const std::string& fileName);

// The address of the named export, null when it is not found.
void* FindExport(LibraryHandle library, const std::string& name);

// The loader's own text for the calling thread's last failed OpenLibrary or
// FindExport, to be read directly after it (reading clears it). nullopt on a
// platform whose loader reports failures only through the thread's last
// error code: the caller then describes that code. Empty when the loader
// recorded no text.
std::optional<std::string> TakeLoaderErrorText();

}  // namespace tarnex::platform
