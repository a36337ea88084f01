#pragma once
// Failures of run-time library loading.

#include <exception>
#include <string>

namespace dynamic_library {

class Exception : public std::exception {
public:
    explicit Exception(const std::string& message) : message_(message) {}
    ~Exception() override = default;
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Never raised itself; handlers catch it for its subclass.
struct LibraryNotFoundException : Exception { using Exception::Exception; };

// None of the candidate files loads; names the first candidate tried.
struct LibraryFileNotFoundException : LibraryNotFoundException {
    explicit LibraryFileNotFoundException(const std::string& firstCandidate)
        : LibraryNotFoundException("Unable to open dynamic library file: " + firstCandidate) {}
};

// The library is loaded but lacks a function.
struct UnableToLoadSymbolException : Exception {
    explicit UnableToLoadSymbolException(const std::string& symbol)
        : Exception("Unable to load dynamic library symbol: " + symbol) {}
};

}  // namespace dynamic_library
