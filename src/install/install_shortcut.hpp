#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/os.hpp"

namespace multisum::install {

// Makes one hard link to the running executable inside DIRECTORY_TEXT for
// each of NAMES, in their order, and reports each attempt on standard
// output. Ends quietly, creating nothing, when the executable's path or the
// working directory cannot be had, or when the directory is not one. The
// path counts as had only while it names the running program's own file.
// Stops at the first report that cannot be written, making no further link,
// and returns how the writing went.
os::WriteOutcome InstallShortcut(const std::string& directory_text,
                                 const std::vector<std::string_view>& names);

}  // namespace multisum::install
