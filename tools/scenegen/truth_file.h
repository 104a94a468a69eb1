// The ground truth of generated scenes as CSV: one row per document, and one row without a
// document for an empty desk, so every picture is listed.
#pragma once

#include <string>

#include "scene.h"

namespace kv::scenegen {

// file,width,height,desk,condition,documents,index,kind,x1,y1,x2,y2,x3,y3,x4,y4,aspect_ratio
std::string truthCsvHeader();
std::string truthCsvRows(const std::string& file, const Scene& scene);

}  // namespace kv::scenegen
