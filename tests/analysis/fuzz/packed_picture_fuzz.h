#pragma once

// The packed-picture entry points of the analysis library, driven by one block of bytes: the
// body of the libFuzzer target and of the bounded fuzz test.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// libFuzzer's entry: aborts when exercisePackedPicture reports a broken invariant.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace kv::analysis::fuzz {

// Runs every entry point that reads a packed picture on the block and checks what must hold
// whatever the bytes are. Returns an empty string, or what broke.
std::string exercisePackedPicture(std::span<const std::uint8_t> block);

}  // namespace kv::analysis::fuzz
