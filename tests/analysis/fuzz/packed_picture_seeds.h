#pragma once

// Hand-made packed pictures, valid and malformed, as the fuzzers' starting corpus.

#include <cstdint>
#include <string>
#include <vector>

namespace kv::analysis::fuzz {

struct Seed {
    std::string name;
    std::vector<std::uint8_t> block;
};

std::vector<Seed> packedPictureSeeds();

}  // namespace kv::analysis::fuzz
