/*
 * Writes new contents to a temporary file in the target's folder and renames it over the target in
 * commit, so the path never names a half-written file. The constructor checks the target and opens
 * the temporary file, write may be called repeatedly, and commit ends the sequence. An fd_ below 0
 * means closed, and a non-empty temporary_ names a file still to be removed. Destruction without a
 * commit removes it and leaves the target as it was.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>

namespace platform {

namespace {

[[noreturn]] void fail(int error, const std::string& what, const std::string& path) {
    throw std::system_error(error, std::generic_category(), what + " '" + path + "'");
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // For "/a" the cut would give an empty string, so the root is named outright.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string temporaryName(const std::string& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // Same folder, because rename cannot cross file systems. The process id separates processes
    // and the counter separates calls: "/d/a" may give "/d/.a.tmp42-0-0".
    return folder + "." + base + ".tmp" + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + "-" + std::to_string(attempt);
}

}  // namespace

std::string replacedFile(const std::string& path) {
    struct stat st {};
    // rename would replace the link itself, so a link that resolves is followed to its file first.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) {
            return resolved;
        }
    }
    return path;
}

AtomicFile::AtomicFile(const std::string& path) : target_(replacedFile(path)) {
    if (target_.empty()) {
        fail(ENOENT, "cannot write file", path);
    }
    if (target_.back() == '/') {
        fail(EISDIR, "cannot write file", path);
    }

    struct stat existing {};
    const bool exists = ::stat(target_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        fail(EISDIR, "cannot write file", path);
    }
    // rename needs write access only to the folder, so a read-only target has to be refused here.
    if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
        fail(errno, "cannot write file", path);
    }

    for (unsigned attempt = 0; fd_ < 0; ++attempt) {
        temporary_ = temporaryName(target_, attempt);
        // O_EXCL never opens an existing file; a taken name leads to another attempt.
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt >= 100)) {
            const int error = errno;
            temporary_.clear();
            fail(error, "cannot create a temporary file beside", path);
        }
    }
    if (exists && ::fchmod(fd_, existing.st_mode & 07777) != 0) {
        // Saved before discard, whose system calls may change errno. The destructor does not run
        // when a constructor throws, hence the explicit discard.
        const int error = errno;
        discard();
        fail(error, "cannot set the permissions of", path);
    }
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::write(std::string_view data) {
    if (fd_ < 0) {
        fail(EBADF, "file already closed:", target_);
    }
    while (!data.empty()) {
        const ssize_t written = ::write(fd_, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            discard();
            fail(error, "cannot write file", target_);
        }
        // write may take only part of the data; the loop sends the rest.
        data.remove_prefix(static_cast<size_t>(written));
    }
}

void AtomicFile::commit() {
    if (fd_ < 0) {
        fail(EBADF, "file already closed:", target_);
    }
    // Flushed before the rename, so that the new name does not reach the disk ahead of its data.
    if (::fsync(fd_) != 0) {
        const int error = errno;
        discard();
        fail(error, "cannot flush file", target_);
    }
    const int fd = fd_;
    // Cleared before close, so that discard cannot close the same descriptor twice.
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        discard();
        fail(error, "cannot close file", target_);
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        discard();
        fail(error, "cannot replace file", target_);
    }
    // The temporary name no longer exists, so the destructor has nothing to remove.
    temporary_.clear();
    // The new file is in place; syncing its folder only hardens the rename against a power loss.
    const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
}

// Resets what it releases, so a second call does nothing.
void AtomicFile::discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

void replaceFile(const std::string& path, std::string_view contents) {
    AtomicFile file(path);
    file.write(contents);
    file.commit();
}

}  // namespace platform
