#pragma once
// Run-time loading of shared libraries: the one place that knows dlopen.

#include <string>

namespace platform {

// Owns one loaded module; unloads it on destruction.
class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // Loads the file (a bare name uses the system search); false if it does not load.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return handle_ != nullptr; }

    // Address of an exported symbol, or nullptr when the module lacks it.
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;
};

// Loads the library once and keeps it loaded for the life of the process (a driver presence
// test that never releases what it found); false if it does not load. Not thread safe.
bool keepLoaded(const std::string& path);

// Full path of the shared object (or executable) that holds this code.
std::string ownModulePath();

}  // namespace platform
