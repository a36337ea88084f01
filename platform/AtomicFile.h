#pragma once
// Replacing a file as a whole: readers see the old contents or the new ones, never a mix,
// and a write that fails part-way leaves the old file as it was.

#include <string>
#include <string_view>

namespace platform {

// The file that replacing path must replace: a symbolic link's final target, so that the link
// stays, else path itself.
std::string replacedFile(const std::string& path);

// Collects the new contents in a temporary file beside the target (same folder, so the final
// rename stays on one file system) and puts it in place on commit(). Every failure throws
// std::system_error naming the step and the path; the temporary file is then removed, as it is
// when the object is destroyed without a commit.
class AtomicFile {
public:
    // Creates the temporary file. A target that exists keeps its permission bits; one that we
    // may not write fails here (EACCES), as opening it for writing would.
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(std::string_view data);
    // Flushes the data to the disk, closes the file and renames it over the target.
    void commit();

    // The file that commit() replaces (a symbolic link's final target).
    const std::string& targetPath() const { return target_; }

private:
    void discard() noexcept;

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
};

// Writes contents to path through an AtomicFile.
void replaceFile(const std::string& path, std::string_view contents);

}  // namespace platform
