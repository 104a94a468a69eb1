// Temporary names and files. Names in the temporary folder are predictable (the
// GetTempFileName rule), so every file there is created exclusively and opened without
// following symlinks: someone else's link planted at one of our names never redirects a write.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <utility>

namespace kv {

// The library's temporary folder: $TMPDIR when set and non-empty, else /tmp/kvcore-<uid>
// (mode 0700, ours, not a symlink), else a fresh /tmp/kvcore-<uid>-XXXXXX for this process.
// Decided once per process; empty when no folder can be had.
std::filesystem::path privateTempFolder();

// The /tmp/kvcore-<uid> part of privateTempFolder() under root, without the cache.
std::filesystem::path preparePrivateTempFolder(const std::filesystem::path& root);

// folder / (up to 3 characters of prefix + number in uppercase hex + ".tmp"). With unique != 0
// only the name is formed, from the low 16 bits of unique. With unique == 0 the number starts
// from the clock and the file is created (empty, mode 0600), trying the following numbers
// while the name is taken. Empty when the file cannot be created or folder is empty.
// A '/' in prefix becomes '_' so the name stays inside folder.
std::filesystem::path tempFileName(const std::filesystem::path& folder, std::string_view prefix,
                                   unsigned unique);

// tempFileName(folder, prefix, 0) starting from a given number instead of the clock.
std::filesystem::path createTempFile(const std::filesystem::path& folder, std::string_view prefix,
                                     unsigned startNumber);

// Owns a file descriptor.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// open(2) with O_NOFOLLOW | O_CLOEXEC added: fails (ELOOP) when file is a symlink.
UniqueFd openNoFollow(const std::filesystem::path& file, int flags, mode_t mode = 0600);

// A new empty file for writing at file: whatever is there (a symlink included) is unlinked
// first, then the file is created exclusively, so a link is replaced, never followed. Fails
// when something else takes the name in between.
UniqueFd createReplacing(const std::filesystem::path& file, mode_t mode = 0600);

// createReplacing() and write all of bytes; on failure nothing is left at file.
bool writeFileReplacing(const std::filesystem::path& file, std::string_view bytes,
                        mode_t mode = 0600);

}  // namespace kv
