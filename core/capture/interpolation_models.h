// The four camera models whose largest frame size is not streamed: the library streams their
// second size and scales captures up to the first (interpTarget). Each entry is a vendor and a
// product id text, compared without regard to case with the camera's.
//
// The shipped id texts are placeholders in the reserved vendor range FFF0..FFF1 that match no
// real camera; field engineers put the real ones in conf.ini:
//
//   [InterpolationModels]
//   Model1=<vendor id>,<product id>      ; entries 1..4, e.g. Model3=1B3F,2247
//
// A missing or malformed key keeps that entry's placeholder.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_surface.h"

namespace kv {

struct InterpolationModel {
    std::string vendorId;
    std::string productId;
    std::vector<Size> triggerSizes;     // largest sizes that trigger the treatment
    bool keepsTopWhenNotFirst = false;  // entry 4: a later index leaves interpolatedTop alone
};
using InterpolationModels = std::array<InterpolationModel, 4>;

InterpolationModels defaultInterpolationModels();
// The defaults with conf.ini's [InterpolationModels] keys applied; a missing file is no error.
InterpolationModels loadInterpolationModels(const std::filesystem::path& confIni);
// The models of the library's conf.ini.
InterpolationModels configuredInterpolationModels();

// The entry the camera's id texts match; nullptr when none does.
const InterpolationModel* findInterpolationModel(const InterpolationModels& models,
                                                 const std::string& vendorId,
                                                 const std::string& productId);

// Step 6 of building a pipeline, for the camera's id texts and the first size of the current
// subtype (none when the camera does not offer that subtype). Answers the new interpTarget
// when the treatment starts.
struct InterpolationState {
    int resolutionIndex = 0;
    bool interpolatedTop = false;
};
std::optional<Size> applyInterpolationModels(const InterpolationModels& models,
                                             const std::string& vendorId,
                                             const std::string& productId, const Size* firstSize,
                                             InterpolationState& state);

// The size captures of an interpolating camera are scaled up to, shared by all cameras.
Size interpolationTarget();
void setInterpolationTarget(Size size);

}  // namespace kv
