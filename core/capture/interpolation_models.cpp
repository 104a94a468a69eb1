/*
 * Decides whether a camera needs its captures scaled up, by looking its id pair up in a four-entry
 * table. The table starts from built-in defaults, and conf.ini can replace the ids of an entry but
 * not its trigger sizes or its flag. A match updates the caller's InterpolationState and may
 * answer a size. That size is only returned: it becomes the shared target when a caller passes it
 * to setInterpolationTarget.
 */
#include "capture/interpolation_models.h"

#include <algorithm>
#include <atomic>

#include "platform/ascii.h"
#include "platform/ini_file.h"
#include "platform/library_folder.h"

namespace kv {
namespace {

constexpr Size kLarge{3648, 2736};
constexpr Size kLarger{3664, 2774};

// The result is a view into the argument, so the text must outlive it. Blank text gives an empty
// view, which the loader takes as a missing id.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Atomic as a whole Size, so a reader never sees the width of one target with the height of
// another.
std::atomic<Size> interpTarget{kLarge};

}  // namespace

InterpolationModels defaultInterpolationModels() {
    return {{
        {"FFF0", "0001", {kLarge}, false},
        {"FFF0", "0002", {kLarge}, false},
        {"FFF1", "0001", {kLarger, kLarge}, false},
        {"FFF1", "0002", {kLarger}, true},
    }};
}

InterpolationModels loadInterpolationModels(const std::filesystem::path& confIni) {
    InterpolationModels models = defaultInterpolationModels();
    if (confIni.empty()) return models;
    const IniFile file = IniFile::load(confIni);
    // Keys count from 1: i = 2 reads Model3 and changes the third default entry, so the order of
    // the defaults is part of the file format.
    for (std::size_t i = 0; i < models.size(); ++i) {
        const auto value = file.value("InterpolationModels", "Model" + std::to_string(i + 1));
        if (!value) continue;
        // Only the first comma splits: "1B3F, 2247" gives 1B3F and 2247, while a further comma
        // would stay in the product id.
        const auto comma = value->find(',');
        if (comma == std::string::npos) continue;
        const std::string_view text(*value);
        const std::string_view vendor = trim(text.substr(0, comma));
        const std::string_view product = trim(text.substr(comma + 1));
        // Both ids are replaced or neither, so an entry never mixes a configured vendor with a
        // default product.
        if (vendor.empty() || product.empty()) continue;
        models[i].vendorId = vendor;
        models[i].productId = product;
    }
    return models;
}

// The pointer leads into models and is valid only as long as that array. With duplicate ids the
// first entry wins.
const InterpolationModel* findInterpolationModel(const InterpolationModels& models,
                                                 const std::string& vendorId,
                                                 const std::string& productId) {
    const auto model = std::ranges::find_if(models, [&](const InterpolationModel& m) {
        return equalsIgnoreCase(m.vendorId, vendorId) && equalsIgnoreCase(m.productId, productId);
    });
    return model == models.end() ? nullptr : &*model;
}

InterpolationModels configuredInterpolationModels() {
    return loadInterpolationModels(libraryConfigFile());
}

std::optional<Size> applyInterpolationModels(const InterpolationModels& models,
                                             const std::string& vendorId,
                                             const std::string& productId, const Size* firstSize,
                                             InterpolationState& state) {
    const InterpolationModel* model = findInterpolationModel(models, vendorId, productId);
    if (model == nullptr) return std::nullopt;
    // A size other than the first is already selected, so no treatment starts; only
    // interpolatedTop may change.
    if (state.resolutionIndex != 0) {
        if (!model->keepsTopWhenNotFirst) state.interpolatedTop = false;
        return std::nullopt;
    }
    // The size must equal a trigger exactly. With the defaults, FFF1/0001 at 3664 x 2774 moves the
    // index to 1 and answers 3664 x 2774; any other case leaves state untouched.
    if (!firstSize ||
        std::ranges::find(model->triggerSizes, *firstSize) == model->triggerSizes.end())
        return std::nullopt;
    state.resolutionIndex = 1;
    state.interpolatedTop = true;
    return *firstSize;
}

Size interpolationTarget() {
    return interpTarget.load();
}
void setInterpolationTarget(Size size) {
    interpTarget.store(size);
}

}  // namespace kv
