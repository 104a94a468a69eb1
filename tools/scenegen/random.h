// The generator's one source of randomness: a seeded 64-bit Mersenne Twister with the few draws
// the scenes need. Separate parts of a scene get their own streams (split), so a change in how
// one part draws does not move the others.
#pragma once

#include <cstdint>
#include <random>
#include <span>

namespace kv::scenegen {

class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}

    double uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(engine_);
    }
    int integer(int low, int highInclusive) {
        return std::uniform_int_distribution<int>(low, highInclusive)(engine_);
    }
    bool chance(double probability) { return uniform(0.0, 1.0) < probability; }
    double normal(double mean, double sigma) {
        return std::normal_distribution<double>(mean, sigma)(engine_);
    }
    std::uint64_t next() { return engine_(); }

    template <typename T>
    const T& pick(std::span<const T> items) {
        return items[static_cast<std::size_t>(integer(0, static_cast<int>(items.size()) - 1))];
    }

    // Index drawn with the given relative weights.
    int weighted(std::span<const double> weights) {
        double total = 0;
        for (double w : weights) total += w;
        double r = uniform(0.0, total);
        for (std::size_t i = 0; i < weights.size(); ++i) {
            if (r < weights[i]) return static_cast<int>(i);
            r -= weights[i];
        }
        return static_cast<int>(weights.size()) - 1;
    }

    // A stream of its own for a named part, derived from this one's seed without drawing from it.
    static std::uint64_t split(std::uint64_t seed, std::uint64_t part) {
        // splitmix64 finaliser: neighbouring seeds give unrelated streams.
        std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL * (part + 1);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    std::mt19937_64& engine() { return engine_; }

private:
    std::mt19937_64 engine_;
};

}  // namespace kv::scenegen
