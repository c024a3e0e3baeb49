#pragma once

#include <string>

namespace multisum::install {

// Makes one hard link per command name to the running executable inside
// DIRECTORY_TEXT and reports each attempt on standard output. Ends quietly,
// creating nothing, when the executable's path or the working directory
// cannot be had, or when the directory is not one.
void InstallShortcut(const std::string& directory_text);

}  // namespace multisum::install
