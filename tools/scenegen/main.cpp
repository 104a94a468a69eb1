// scenegen: writes generated desk scenes as JPEG files with their ground truth.
//
//   scenegen --count N --seed S --size WxH --out DIR [--desk NAME] [--demo]
//            [--truth FILE] [--quality Q]
//
// Without --demo the scenes are the balanced set used by the benchmarks (every desk and
// condition); --desk puts them all on one desk; --demo writes the demo camera's reel instead.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <string>
#include <vector>

#include "scene.h"
#include "truth_file.h"

namespace {

using kv::scenegen::Desk;

// The defaults stand for flags that are not given. out has none and must be set; an empty truth is
// filled in at the end of parse().
struct Arguments {
    int count = 12;
    std::uint64_t seed = 1;
    cv::Size size{1920, 1080};
    std::filesystem::path out;
    std::optional<Desk> desk;
    bool demo = false;
    std::filesystem::path truth;
    int quality = 92;
};

void usage() {
    std::cerr << "usage: scenegen --count N --seed S --size WxH --out DIR [--desk NAME] [--demo]\n"
                 "                [--truth FILE] [--quality Q]\n"
                 "desks: wood, cloth, patterned, plain-light-grey, dark\n";
}

// Compares with deskName() so that the spelling has one source, and an unknown name gives nullopt.
// A new desk must be added to this list, and to the text in usage(), to be selectable.
std::optional<Desk> deskNamed(const std::string& name) {
    for (Desk d : {Desk::Wood, Desk::Cloth, Desk::Patterned, Desk::PlainLightGrey, Desk::Dark}) {
        if (kv::scenegen::deskName(d) == name) return d;
    }
    return std::nullopt;
}

// Walks the flags in pairs, --demo being the one without a value. A missing value, an unknown flag
// or a number that cannot be read gives nullopt, which main() answers with the usage text.
std::optional<Arguments> parse(int argc, char** argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--demo") {
            args.demo = true;
            continue;
        }
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        try {
            if (flag == "--count") {
                args.count = std::stoi(value);
            } else if (flag == "--seed") {
                args.seed = std::stoull(value);
            } else if (flag == "--size") {
                const auto x = value.find('x');
                if (x == std::string::npos) return std::nullopt;
                // For "1920x1080" x is 4, so the parts are "1920" and "1080". stoi throws on an
                // empty part, and the catch below turns that into nullopt.
                args.size = {std::stoi(value.substr(0, x)), std::stoi(value.substr(x + 1))};
            } else if (flag == "--out") {
                args.out = value;
            } else if (flag == "--desk") {
                args.desk = deskNamed(value);
                // Without this test a misspelt desk would look the same as no --desk at all.
                if (!args.desk) return std::nullopt;
            } else if (flag == "--truth") {
                args.truth = value;
            } else if (flag == "--quality") {
                args.quality = std::stoi(value);
            } else {
                return std::nullopt;
            }
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    // A count of 0 is accepted and leads to a truth file with nothing but its header.
    if (args.out.empty() || args.count < 0 || args.size.width < 1 || args.size.height < 1 ||
        args.quality < 1 || args.quality > 100)
        return std::nullopt;
    // Done after the loop because --out may come after other flags.
    if (args.truth.empty()) args.truth = args.out / "truth.csv";
    return args;
}

}  // namespace

// Returns 2 for bad arguments, 1 when a file cannot be written and 0 on success.
int main(int argc, char** argv) {
    const auto args = parse(argc, argv);
    if (!args) {
        usage();
        return 2;
    }
    std::vector<kv::scenegen::SceneOptions> list =
        args->demo ? kv::scenegen::demoSequence(args->count, args->seed, args->size)
                   : kv::scenegen::sceneSet(args->count, args->seed);
    // sceneSet() is not told the size, so it is set here, before rendering; a desk from the
    // command line replaces the one chosen for the scene.
    for (auto& options : list) {
        options.size = args->size;
        if (args->desk) options.desk = *args->desk;
    }

    std::error_code error;
    // The error code is not looked at: a directory that could not be made shows up below, when the
    // truth file or an image fails to open.
    std::filesystem::create_directories(args->out, error);
    if (!args->truth.parent_path().empty())
        std::filesystem::create_directories(args->truth.parent_path(), error);
    std::ofstream truth(args->truth, std::ios::trunc);
    if (!truth) {
        std::cerr << "scenegen: cannot write " << args->truth << "\n";
        return 1;
    }
    truth << kv::scenegen::truthCsvHeader();

    std::chrono::duration<double> rendering{0};
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto start = std::chrono::steady_clock::now();
        const kv::scenegen::Scene scene = kv::scenegen::renderScene(list[i]);
        // Stops the clock before encoding and writing, so the figure printed at the end covers
        // renderScene() alone.
        rendering += std::chrono::steady_clock::now() - start;
        char name[32];
        // Four digits are a minimum: 7 gives scene-0007.jpg and 12345 gives scene-12345.jpg. Even
        // a 20-digit index fits in the 32 characters.
        std::snprintf(name, sizeof name, "scene-%04zu.jpg", i);
        if (!cv::imwrite((args->out / name).string(), scene.image,
                         {cv::IMWRITE_JPEG_QUALITY, args->quality})) {
            std::cerr << "scenegen: cannot write " << (args->out / name) << "\n";
            return 1;
        }
        truth << kv::scenegen::truthCsvRows(name, scene);
    }
    // Rows may still sit in the stream's buffer, so a full disk may not show until this flush.
    if (!truth.flush()) {
        std::cerr << "scenegen: cannot write " << args->truth << "\n";
        return 1;
    }
    // An empty list would divide by zero.
    if (!list.empty()) {
        std::fprintf(stderr, "scenegen: %zu scenes, %.1f ms a scene to render\n", list.size(),
                     1000 * rendering.count() / static_cast<double>(list.size()));
    }
    return 0;
}
