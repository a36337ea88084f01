#pragma once

#include <string>
#include <vector>

namespace dynamic_library {

// Folders searched for a run-time bound library, built once per process:
// "" (the system's own search), then the folder of this library's own file.
const std::vector<std::string>& defaultLibraryDirectoryPaths();

// The folder part of a module path: cut before its last '/', whole if it has none.
std::string directoryOfModulePath(const std::string& modulePath);

// A candidate file: the bare name for the empty folder, else folder + '/' + name.
std::string joinLibraryPath(const std::string& directory, const std::string& fileName);

}  // namespace dynamic_library
