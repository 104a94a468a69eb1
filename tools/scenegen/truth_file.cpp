/*
 * Formats a scene as CSV text whose rows follow the column order of truthCsvHeader. The columns
 * describing the picture are built once and repeated before each document's own values, so every
 * row can be read alone.
 */
#include "truth_file.h"

#include <cstdio>

namespace kv::scenegen {

std::string truthCsvHeader() {
    return "file,width,height,desk,condition,documents,index,kind,"
           "x1,y1,x2,y2,x3,y3,x4,y4,aspect_ratio\n";
}

std::string truthCsvRows(const std::string& file, const Scene& scene) {
    const std::string prefix = file + "," + std::to_string(scene.options.size.width) + "," +
                               std::to_string(scene.options.size.height) + "," +
                               deskName(scene.options.desk) + "," + conditionName(scene.options) +
                               "," + std::to_string(scene.documents.size()) + ",";
    // The prefix already ends in a comma, so ten more leave the eleven document columns empty and
    // the column count unchanged.
    if (scene.documents.empty()) return prefix + ",,,,,,,,,,\n";
    std::string rows;
    for (std::size_t i = 0; i < scene.documents.size(); ++i) {
        const TruthDocument& d = scene.documents[i];
        std::string row = prefix + std::to_string(i) + "," + kindName(d.kind);
        // Reused for each pair and for the ratio; snprintf cuts off longer text instead of writing
        // past the end.
        char number[32];
        for (const auto& c : d.quad.corners) {
            std::snprintf(number, sizeof number, ",%.3f,%.3f", c.x, c.y);
            row += number;
        }
        std::snprintf(number, sizeof number, ",%.6f\n", d.aspectRatio);
        rows += row + number;
    }
    return rows;
}

}  // namespace kv::scenegen
