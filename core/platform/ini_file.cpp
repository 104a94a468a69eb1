/*
 * Keeps an INI document as a list of lines, each with its raw text and, for headers and entries,
 * the parsed name and value. Lookups scan from the top and use the parsed parts; text() joins the
 * raw parts, so untouched lines keep their spacing and comments. The two profile functions load
 * the file again on each call, and nothing is cached between them.
 */
#include "platform/ini_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/ascii.h"
#include "platform/replace_file.h"
#include "platform/text_cells.h"

namespace kv {
namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

// The result is a view into text, so it lives no longer than the caller's characters. Blank input
// gives an empty view.
std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Takes off one matching pair only: a lone quote or a mixed pair stays. As parse trims before
// calling this, blanks inside the quotes survive.
std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

IniFile IniFile::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

IniFile IniFile::parse(std::string_view text) {
    IniFile ini;
    // One CRLF anywhere makes text() end each line with CRLF, even those that had a bare LF.
    if (text.find("\r\n") != std::string_view::npos) ini.newline_ = "\r\n";
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // A final newline adds no empty line: "a=1\n" leaves nothing after the first pass, so one
        // line results.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // newline_ brings the carriage return back; kept in raw, it would be written twice.
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

        // Blank lines, comments and anything unparsable stay Other and survive only through raw.
        Line line{LineKind::Other, std::string(raw), {}, {}};
        const std::string_view body = trim(raw);
        if (body.starts_with('[')) {
            const auto close = body.find(']');
            // A '[' without ']' starts no section, so the entries below it still belong to the
            // section above. Text after the ']' is kept in raw alone.
            if (close != std::string_view::npos) {
                line.kind = LineKind::Section;
                line.name = trim(body.substr(1, close - 1));
            }
        } else if (!body.starts_with(';')) {
            // Splits at the first '=', so "a=b=c" is key "a" with value "b=c".
            const auto equals = body.find('=');
            if (equals != std::string_view::npos) {
                line.kind = LineKind::Entry;
                line.name = trim(body.substr(0, equals));
                line.value = unquote(trim(body.substr(equals + 1)));
            }
        }
        ini.lines_.push_back(std::move(line));
    }
    return ini;
}

// Stops at the first match, so the entries under a repeated header are out of reach of value,
// keyNames and set.
std::size_t IniFile::findSection(std::string_view section) const {
    const std::string_view wanted = trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].kind == LineKind::Section && equalsIgnoreCase(lines_[i].name, wanted))
            return i;
    return npos;
}

// The last section runs to the end of the document. Entries above the first header belong to no
// section.
std::size_t IniFile::sectionEnd(std::size_t header) const {
    std::size_t end = header + 1;
    while (end < lines_.size() && lines_[end].kind != LineKind::Section) ++end;
    return end;
}

std::vector<std::string> IniFile::sectionNames() const {
    std::vector<std::string> names;
    for (const Line& line : lines_)
        if (line.kind == LineKind::Section) names.push_back(line.name);
    return names;
}

std::vector<std::string> IniFile::keyNames(std::string_view section) const {
    std::vector<std::string> names;
    const std::size_t header = findSection(section);
    if (header == npos) return names;
    for (std::size_t i = header + 1; i < sectionEnd(header); ++i)
        if (lines_[i].kind == LineKind::Entry) names.push_back(lines_[i].name);
    return names;
}

// An entry such as "key=" gives an empty string, while nullopt means that the section or key is
// missing.
std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const std::size_t header = findSection(section);
    if (header == npos) return std::nullopt;
    const std::string_view wanted = trim(key);
    for (std::size_t i = header + 1; i < sectionEnd(header); ++i)
        if (lines_[i].kind == LineKind::Entry && equalsIgnoreCase(lines_[i].name, wanted))
            return lines_[i].value;
    return std::nullopt;
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
    const std::string name(trim(key));
    Line entry{LineKind::Entry, name + "=" + std::string(value), name, std::string(value)};

    std::size_t header = findSection(section);
    if (header == npos) {
        const std::string sectionName(trim(section));
        lines_.push_back({LineKind::Section, "[" + sectionName + "]", sectionName, {}});
        lines_.push_back(std::move(entry));
        return;
    }
    const std::size_t end = sectionEnd(header);
    // Starting at the header puts the first key of an empty section right below it. With a header
    // at 0, an entry at 1, a blank line at 2 and the next header at 3, the new key goes in at 2,
    // and the blank line still separates the sections.
    std::size_t lastEntry = header;
    for (std::size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind != LineKind::Entry) continue;
        // Only the first of duplicate keys changes, the one value() reads. Spacing around '=' is
        // lost: "Key = 1" set to 2 becomes "Key=2".
        if (equalsIgnoreCase(lines_[i].name, name)) {
            // The key keeps the spelling the file gave it.
            lines_[i].raw = lines_[i].name + "=" + std::string(value);
            lines_[i].value = value;
            return;
        }
        lastEntry = i;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastEntry + 1), std::move(entry));
}

std::string IniFile::text() const {
    std::string out;
    for (const Line& line : lines_) {
        out += line.raw;
        out += newline_;
    }
    return out;
}

// commit runs only after the whole text was accepted. An empty document counts as written, since
// zero bytes were asked for.
bool IniFile::save(const std::filesystem::path& file) const {
    ReplaceFile out(file);
    const std::string content = text();
    return out.stream() != nullptr &&
           std::fwrite(content.data(), 1, content.size(), out.stream()) == content.size() &&
           out.commit(ReplaceFile::Sync::Durable);
}

std::string readProfileString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view fallback,
                              std::size_t bufferSize) {
    // Without this, bufferSize - 1 would wrap round to a huge limit.
    if (bufferSize == 0) return {};
    const auto value = IniFile::load(file).value(section, key);
    // result views into value or fallback, so value has to stay alive until the cut. A key that is
    // present but empty wins over the fallback.
    const std::string_view result = value ? std::string_view(*value) : trim(fallback);
    return truncateUtf8Bytes(result, bufferSize - 1);
}

bool writeProfileString(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::string_view value) {
    IniFile ini = IniFile::load(file);
    ini.set(section, key, value);
    return ini.save(file);
}

}  // namespace kv
