// Parts of file names as the driver builds them: the folder, the name and
// the extension of the last path component, and the name with that
// extension replaced. Pure text work on the name's bytes (the system's ANSI
// code page), no file is touched; safe from any thread.
#pragma once

#include <string>

namespace tarnex {

// The last path component: everything after the last path delimiter ("/",
// or the system's own); the whole name when there is none.
std::string ExtractFileName(const std::string& fileName);

// Everything before the last path delimiter; empty when there is none.
std::string ExtractFileDir(const std::string& fileName);

// The extension of the file name's last component with its leading dot:
// from the last "." after the last path delimiter ("drv.log" gives ".log",
// ".log" gives ".log"); empty when that component has no dot.
std::string ExtractFileExt(const std::string& fileName);

// The file name with its extension (as ExtractFileExt finds it) replaced by
// `extension`, which carries its own dot; appended when there was none.
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);

}  // namespace tarnex
