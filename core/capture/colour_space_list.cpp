/*
 * Groups the flat list of formats a camera offers by subtype, then uses the groups to turn a
 * subtype and an index into one format to stream. The index counts positions in the filtered and
 * sorted sizes, so a change to either rule changes which size an index means.
 */
#include "capture/colour_space_list.h"

#include <algorithm>

namespace kv {

ColourSpaceList buildColourSpaceList(std::span<const Capability> capabilities) {
    ColourSpaceList list;
    for (const Capability& capability : capabilities) {
        if (!isListedSubtype(capability.subtype)) continue;
        auto entry = std::ranges::find(list, capability.subtype, &ColourSpace::subtype);
        // The entry is made before the size filter, so a subtype offered only at 1280 x 720 is
        // still listed, with no sizes.
        if (entry == list.end()) entry = list.insert(list.end(), {capability.subtype, {}});
        const Size size = capability.size;
        if (size == Size{1920, 1080} || size == Size{1280, 720}) continue;
        if (std::ranges::find(entry->sizes, size) == entry->sizes.end())
            entry->sizes.push_back(size);
    }
    // Stable, so sizes of equal width keep the camera's order.
    for (ColourSpace& entry : list)
        std::ranges::stable_sort(entry.sizes, std::ranges::greater{}, &Size::width);
    return list;
}

const ColourSpace* findColourSpace(const ColourSpaceList& list, MediaSubtype subtype) {
    const auto entry = std::ranges::find(list, subtype, &ColourSpace::subtype);
    return entry == list.end() ? nullptr : &*entry;
}

const char* colourSpaceName(MediaSubtype subtype) {
    switch (subtype) {
        case MediaSubtype::Yuy2:
            return "YUY2";
        case MediaSubtype::Mjpg:
            return "MJPG";
        case MediaSubtype::Rgb24:
            return "RGB24";
        default:
            return "";
    }
}

FormatChoice chooseFormat(const ColourSpaceList& list, std::span<const Capability> offered,
                          const Capability& cameraFormat, MediaSubtype currentSubtype,
                          int resolutionIndex) {
    const ColourSpace* entry = findColourSpace(list, currentSubtype);
    if (!entry) return {cameraFormat, resolutionIndex};

    Capability requested{currentSubtype, cameraFormat.size};
    const int count = static_cast<int>(entry->sizes.size());
    // With 3 sizes, index 3 becomes 0 and the caller gets 0 back; -1 passes through unchanged.
    if (resolutionIndex >= count) resolutionIndex = 0;
    // A negative index, or a subtype without sizes, keeps the camera's own size.
    if (resolutionIndex >= 0 && resolutionIndex < count)
        requested.size = entry->sizes[static_cast<std::size_t>(resolutionIndex)];
    // The camera's own size may not exist in the current subtype, for instance 1920 x 1080 offered
    // in MJPG but not in YUY2; cameraFormat is then answered whole, subtype included.
    const bool accepted = std::ranges::find(offered, requested) != offered.end();
    return {accepted ? requested : cameraFormat, resolutionIndex};
}

}  // namespace kv
