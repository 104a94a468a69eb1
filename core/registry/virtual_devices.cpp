/*
 * Turns the sections of an ini file into camera and microphone specs. loadVirtualDevices settles
 * the path and its folder, then parseVirtualDevices sends each section to a parser chosen by the
 * start of its name. The text helpers hand out views into the string they were given, while the
 * value parsers copy what they keep and answer text they cannot use with nullopt or a default.
 * Nothing is remembered between calls.
 */
#include "registry/virtual_devices.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "platform/ascii.h"
#include "platform/ini_file.h"

namespace kv {
namespace {

// At this limit on both sides, a frame of 4 bytes a pixel takes 1073741824 bytes, which still fits
// an int.
constexpr int kMaxDimension = 16384;
constexpr int kMaxFrameRate = 240;
constexpr int kMaxFrameHold = 1000000;
constexpr double kMaxToneHz = 20000.0;

// The subtypes a camera can declare, in the spelling the capture engine expects.
constexpr std::array<std::string_view, 13> kSubtypes = {
    "YUY2",  "MJPG",  "NV12",   "YV12",   "I420", "UYVY", "YVYU",
    "RGB24", "RGB32", "RGB565", "RGB555", "Y800", "IYUV"};

// The result is a view into text, so the string behind it must outlive the result. For "  ab "
// first is 2 and the last non-blank is 3, giving a length of 2.
std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Empty parts are kept: "a;;b" gives three parts with an empty one in the middle, and empty text
// gives one empty part. Callers must skip those themselves.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto end = text.find(separator);
        parts.push_back(trim(text.substr(0, end)));
        if (end == std::string_view::npos) return parts;
        text.remove_prefix(end + 1);
    }
}

// Unlike split, runs of blanks count as one separator, so no word is ever empty and blank text
// gives no words.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    constexpr std::string_view blanks = " \t";
    while (true) {
        const auto first = text.find_first_not_of(blanks);
        if (first == std::string_view::npos) return out;
        text.remove_prefix(first);
        const auto end = text.find_first_of(blanks);
        out.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return out;
        text.remove_prefix(end);
    }
}

template <typename Number>
std::optional<Number> parseNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text, so "30fps" is refused rather than read as 30.
    // from_chars also refuses empty text, leading blanks and a plus sign.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<int> parseInt(std::string_view text, int minimum, int maximum) {
    const auto value = parseNumber<int>(trim(text));
    if (!value || *value < minimum || *value > maximum) return std::nullopt;
    return value;
}

// Nothing is trimmed here: "640x480" is cut at index 3 into 640 and 480, but "640 x 480" fails
// because of its blanks. A second cross, as in "640x480x2", fails too, since the height must be a
// number to its end.
std::optional<Size> parseSize(std::string_view text) {
    const auto cross = text.find_first_of("xX");
    if (cross == std::string_view::npos) return std::nullopt;
    const auto width = parseNumber<int>(text.substr(0, cross));
    const auto height = parseNumber<int>(text.substr(cross + 1));
    if (!width || !height || *width < 1 || *height < 1 || *width > kMaxDimension ||
        *height > kMaxDimension)
        return std::nullopt;
    return Size{*width, *height};
}

// Changes ASCII letters only, so the result does not depend on the locale and other bytes pass
// through.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// Groups are separated by semicolons, each a subtype followed by its sizes. "yuy2 640x480 bad; foo
// 1x1" gives a single YUY2 entry with one size: the bad size is dropped alone, the unknown subtype
// with its whole group. A subtype named in two groups gives two entries.
std::vector<VirtualFormat> parseFormats(std::string_view text) {
    std::vector<VirtualFormat> formats;
    for (std::string_view group : split(text, ';')) {
        const auto tokens = words(group);
        if (tokens.empty()) continue;
        const std::string subtype = upper(tokens.front());
        if (std::ranges::find(kSubtypes, subtype) == kSubtypes.end()) continue;
        VirtualFormat format{subtype, {}};
        for (std::size_t i = 1; i < tokens.size(); ++i)
            if (auto size = parseSize(tokens[i])) format.sizes.push_back(*size);
        // A subtype left without a usable size is dropped, so each format handed out has at least
        // one.
        if (!format.sizes.empty()) formats.push_back(std::move(format));
    }
    if (formats.empty()) formats.push_back({"YUY2", {Size{640, 480}}});
    return formats;
}

bool isPatternName(std::string_view name) {
    return !name.empty() && std::ranges::all_of(name, [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-';
    });
}

// Anything not understood, such as a missing colon, an unknown kind or an empty argument, falls
// back to the default source.
VirtualSource parseVideoSource(std::string_view text, const std::filesystem::path& folder) {
    // Only the first colon separates, so a path may contain further ones.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return {};
    const std::string kind = lower(trim(text.substr(0, colon)));
    const std::string_view argument = trim(text.substr(colon + 1));
    if (kind == "pattern" && isPatternName(argument))
        return {VirtualSourceKind::Pattern, lower(argument), {}};
    if ((kind == "image" || kind == "images") && !argument.empty()) {
        // A relative path is joined to folder and cleaned up as text, without looking at the disk:
        // "../pics" under /etc/kv becomes /etc/pics. The result is absolute only if folder is.
        const std::filesystem::path path(argument);
        return {kind == "image" ? VirtualSourceKind::Image : VirtualSourceKind::Images,
                {},
                (path.is_absolute() ? path : folder / path).lexically_normal()};
    }
    return {};
}

// Expects a name, minimum, maximum and default, then an optional mode. "Exposure 0 100 150 auto"
// gives a default of 100, pulled into the range, in Auto mode. As blanks separate the words, a
// name cannot contain any.
std::optional<VirtualControl> parseControl(std::string_view text) {
    const auto tokens = words(text);
    if (tokens.size() != 4 && tokens.size() != 5) return std::nullopt;
    const auto minimum = parseNumber<int>(tokens[1]);
    const auto maximum = parseNumber<int>(tokens[2]);
    const auto defaultValue = parseNumber<int>(tokens[3]);
    // An inverted range has to be refused before the clamp below, which is undefined when its
    // lower bound is above its upper one.
    if (!minimum || !maximum || !defaultValue || *minimum > *maximum) return std::nullopt;
    ControlMode mode = ControlMode::Manual;
    if (tokens.size() == 5) {
        if (equalsIgnoreCase(tokens[4], "auto"))
            mode = ControlMode::Auto;
        else if (!equalsIgnoreCase(tokens[4], "manual"))
            return std::nullopt;
    }
    return VirtualControl{std::string(tokens[0]), *minimum, *maximum,
                          std::clamp(*defaultValue, *minimum, *maximum), mode};
}

std::vector<VirtualControl> parseControls(std::string_view text) {
    std::vector<VirtualControl> controls;
    for (std::string_view part : split(text, ';')) {
        auto control = parseControl(part);
        if (!control) continue;
        // The first valid control of a name wins, whatever its case. A malformed one is skipped
        // before this check, so it does not block a later valid one.
        const bool known = std::ranges::any_of(controls, [&](const VirtualControl& other) {
            return equalsIgnoreCase(other.name, control->name);
        });
        if (!known) controls.push_back(std::move(*control));
    }
    return controls;
}

VirtualFailure parseFailure(std::string_view text) {
    constexpr std::array<std::pair<std::string_view, VirtualFailure>, 4> steps = {{
        {"open", VirtualFailure::Open},
        {"filters", VirtualFailure::Filters},
        {"format", VirtualFailure::Format},
        {"start", VirtualFailure::Start},
    }};
    for (const auto& [name, failure] : steps)
        if (equalsIgnoreCase(trim(text), name)) return failure;
    return VirtualFailure::None;
}

VirtualCameraSpec parseCamera(const IniFile& file, const std::string& section,
                              const std::filesystem::path& folder) {
    // A missing key reads like an empty one, which lets each parser below supply its own default.
    // The returned string is a temporary that lives to the end of the statement, so the parsers
    // must not return views into it.
    const auto text = [&](std::string_view key) {
        return file.value(section, key).value_or(std::string());
    };
    VirtualCameraSpec camera;
    camera.section = section;
    // Stays optional, so that a missing name can be told from an empty one.
    camera.friendlyName = file.value(section, "FriendlyName");
    camera.displayName = text("DisplayName");
    camera.formats = parseFormats(text("Formats"));
    camera.source = parseVideoSource(text("Source"), folder);
    // A value out of range gives the default, not the nearest limit: 500 becomes 30, not 240.
    camera.frameRate = parseInt(text("FrameRate"), 1, kMaxFrameRate).value_or(30);
    camera.frameHold = parseInt(text("FrameHold"), 1, kMaxFrameHold).value_or(1);
    // Trimmed here because parseSize accepts no blanks around the size.
    camera.still = parseSize(trim(text("Still")));
    camera.controls = parseControls(text("Controls"));
    camera.failAt = parseFailure(text("Fail"));
    return camera;
}

VirtualMicrophoneSpec parseMicrophone(const IniFile& file, const std::string& section) {
    VirtualMicrophoneSpec microphone;
    microphone.section = section;
    microphone.friendlyName = file.value(section, "FriendlyName");
    // Needs a name of its own, because tokens holds views into it until the function ends.
    const std::string source = file.value(section, "Source").value_or(std::string());
    const auto tokens = words(source);
    if (tokens.empty() || !equalsIgnoreCase(tokens.front(), "sine")) return microphone;
    microphone.sound = VirtualSound::Sine;
    // "sine 1000" sets 1000 Hz. "sine" alone, a bad number or extra words keep the default
    // frequency and still give a sine.
    if (tokens.size() == 2) {
        const auto hertz = parseNumber<double>(tokens[1]);
        // Written so that a parsed "nan" or "inf" fails the test as well and leaves the default in
        // place.
        if (hertz && *hertz > 0.0 && *hertz <= kMaxToneHz) microphone.frequencyHz = *hertz;
    }
    return microphone;
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

VirtualDevices parseVirtualDevices(const IniFile& file, const std::filesystem::path& folder) {
    VirtualDevices devices;
    std::vector<std::string> seen;
    for (const std::string& section : file.sectionNames()) {
        // The first of two same-named sections is the one its keys are read from.
        if (std::ranges::any_of(seen, [&](const auto& s) { return equalsIgnoreCase(s, section); }))
            continue;
        seen.push_back(section);
        // Only the start of the name counts, so "Camera", "camera2" and "CameraFront" are all
        // cameras. Sections matching neither prefix are ignored.
        if (startsWithIgnoreCase(section, "Camera"))
            devices.cameras.push_back(parseCamera(file, section, folder));
        else if (startsWithIgnoreCase(section, "Microphone"))
            devices.microphones.push_back(parseMicrophone(file, section));
    }
    return devices;
}

VirtualDevices loadVirtualDevices(const std::filesystem::path& file) {
    std::error_code error;
    // Done before taking the parent folder: a bare file name has an empty parent, which would
    // leave the paths declared inside the file relative.
    auto absolute = std::filesystem::absolute(file, error);
    if (error) absolute = file;
    return parseVirtualDevices(IniFile::load(absolute), absolute.parent_path());
}

}  // namespace kv
