// Parts of file names as the driver builds them: the extension of the last
// path component and the name with that extension replaced. Pure text
// work, no file is touched; safe from any thread.
#pragma once

#include <string>

namespace tarnex {

// The extension of the file name's last component with its leading dot:
// from the last "." after the last path delimiter ("drv.log" gives ".log",
// ".log" gives ".log"); empty when that component has no dot.
std::string ExtractFileExt(const std::string& fileName);

// The file name with its extension (as ExtractFileExt finds it) replaced by
// `extension`, which carries its own dot; appended when there was none.
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);

}  // namespace tarnex
