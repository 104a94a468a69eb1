// Private-profile (INI) files with the semantics hosts and field engineers expect from them:
// sections and keys are case-insensitive, the first of duplicates wins, a ';' starts a comment
// only at the beginning of a line, values are taken whole (trimmed, one pair of surrounding
// quotes removed), and writing one key keeps every other line of the file as it was.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class IniFile {
public:
    // An empty document when the file is missing or unreadable.
    static IniFile load(const std::filesystem::path& file);
    static IniFile parse(std::string_view text);

    std::vector<std::string> sectionNames() const;
    std::vector<std::string> keyNames(std::string_view section) const;
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // Replaces the key's value, adds the key at the end of its section, or adds the section at
    // the end of the document.
    void set(std::string_view section, std::string_view key, std::string_view value);

    std::string text() const;
    // Atomic: written to a temporary file beside the target, then renamed over it, so a crash
    // never leaves a truncated file. False when the file could not be written.
    bool save(const std::filesystem::path& file) const;

private:
    enum class LineKind { Section, Entry, Other };
    struct Line {
        LineKind kind = LineKind::Other;
        std::string raw;
        std::string name;  // section name, or entry key
        std::string value;
    };

    // Index of the section's header line, or npos.
    std::size_t findSection(std::string_view section) const;
    // One past the last line that belongs to the section starting at header.
    std::size_t sectionEnd(std::size_t header) const;

    std::vector<Line> lines_;
    std::string newline_ = "\n";
};

// Reads like GetPrivateProfileString: the value, or fallback when the file, section or key is
// missing, cut to bufferSize - 1 bytes (never inside a UTF-8 character).
std::string readProfileString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view fallback,
                              std::size_t bufferSize);

// Writes like WritePrivateProfileString, creating the file and the section when missing.
bool writeProfileString(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::string_view value);

}  // namespace kv
