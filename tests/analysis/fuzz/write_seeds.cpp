// Writes the hand-made packed pictures into a folder, one file each, as libFuzzer's corpus. The
// folder is emptied first: libFuzzer adds its finds to it, and every run starts from the seeds.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "packed_picture_seeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const auto& seed : kv::analysis::fuzz::packedPictureSeeds()) {
        std::ofstream out(folder / (seed.name + ".bmpinfo"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.block.data()),
                  static_cast<std::streamsize>(seed.block.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", seed.name.c_str());
            return 1;
        }
    }
    return 0;
}
