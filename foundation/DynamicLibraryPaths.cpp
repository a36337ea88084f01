/*
 * Turns this module's own path into a folder and joins folders with file names, giving the
 * candidates for loading a library at run time.
 */
#include "foundation/DynamicLibraryPaths.h"

#include "platform/DynamicLibrary.h"

namespace dynamic_library {

std::string directoryOfModulePath(const std::string& modulePath) {
    const auto slash = modulePath.rfind('/');
    return slash == std::string::npos ? modulePath : modulePath.substr(0, slash);
}

std::string joinLibraryPath(const std::string& directory, const std::string& fileName) {
    return directory.empty() ? fileName : directory + '/' + fileName;
}

const std::vector<std::string>& defaultLibraryDirectoryPaths() {
    // Filled on the first call; later calls return the same list.
    static const std::vector<std::string> paths{
        std::string{}, directoryOfModulePath(platform::ownModulePath())};
    return paths;
}

}  // namespace dynamic_library
