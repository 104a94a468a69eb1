// A file written under a hidden temporary sibling name and renamed over its final name only
// when complete, so the final name never holds a half-written file and an existing file is
// replaced whole. The temporary is created exclusively (mkostemp), so nothing planted at its
// name is ever followed; a symlink at the final name is replaced, not written through.
#pragma once

#include <cstdio>
#include <filesystem>

namespace kv {

class ReplaceFile {
public:
    explicit ReplaceFile(const std::filesystem::path& path);
    // Removes the temporary unless commit() succeeded.
    ~ReplaceFile();
    ReplaceFile(const ReplaceFile&) = delete;
    ReplaceFile& operator=(const ReplaceFile&) = delete;

    // Null when the temporary could not be created (no such folder, not writable, ...).
    std::FILE* stream() const { return stream_; }

    // Flushes, closes and renames the temporary to the final name; with Sync::Durable the
    // bytes reach the disk before the rename, so a crash leaves the old file or the new one.
    // False (and the temporary removed) when any step or an earlier write failed.
    enum class Sync { Cached, Durable };
    bool commit(Sync sync = Sync::Cached);

private:
    void discard();

    std::filesystem::path path_;
    std::filesystem::path temp_;
    std::FILE* stream_ = nullptr;
};

}  // namespace kv
