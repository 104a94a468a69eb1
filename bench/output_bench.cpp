// The encoders and the PDF writer on a 3648 x 2736 document-like camera frame (a page with
// text lines and sensor noise), against floors measured in the same run:
//   JPEG q80   one memcpy of the frame + TurboJPEG's encode of it alone
//   PDF        writing the hundred page JPEGs' bytes once, into one file
// PNG, black-and-white TIFF (CCITT G4) and JPEG 2000 report their time and size.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "output/image_writer.h"
#include "output/pdf_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
using kv::output::ImageFormat;
using kv::output::StillImage;

// The frame size is also passed to TurboJPEG in the floor of BM_JpegQ80, so the frame and that
// call must keep agreeing on it. The width divides evenly by 8 (3648 / 8 = 456), which the
// black-and-white picture relies on.
constexpr int kWidth = 3648;
constexpr int kHeight = 2736;
constexpr int kPdfPages = 100;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Drawn from a fixed seed, so repeated runs encode the same picture and their byte counts can be
// compared.
cv::Mat makeFrame() {
    cv::Mat page(kHeight, kWidth, CV_8UC3, cv::Scalar(70, 80, 90));  // the desk
    cv::RNG random(20240601);
    // The sheet is 3048 x 2436 pixels, leaving a desk border of 300 at the sides and 150 above and
    // below.
    const cv::Rect sheet(300, 150, kWidth - 600, kHeight - 300);
    page(sheet).setTo(cv::Scalar(212, 218, 222));
    // Lines start at y = 270 and stop before 2466, which gives 48 of them; the last, at 2432, ends
    // at 2454, well above the sheet's lower edge at 2586.
    for (int y = sheet.y + 120; y < sheet.br().y - 120; y += 46) {
        // Strokes are at most 27 wide and start at least 30 apart, so they never touch before the
        // blur.
        for (int x = sheet.x + 150; x < sheet.br().x - 200; x += 30 + random.uniform(0, 40))
            cv::rectangle(page, cv::Rect(x, y, random.uniform(12, 28), 22), cv::Scalar(35, 35, 40),
                          cv::FILLED);
    }
    // The blur comes before the noise; the other way round it would smooth the noise away and make
    // the picture easier to compress.
    cv::GaussianBlur(page, page, {0, 0}, 1.2);
    // Noise goes below zero as well as above, so the sum is made in signed 16-bit and only the
    // last conversion clamps it to 0..255.
    cv::Mat noise(page.size(), CV_16SC3);
    random.fill(noise, cv::RNG::NORMAL, 0, 5);
    cv::Mat noisy;
    page.convertTo(noisy, CV_16SC3);
    noisy += noise;
    noisy.convertTo(page, CV_8UC3);
    return page;
}

// Built on the first call and shared by the benchmarks, which first ask for it before their timed
// loops, so drawing it is not measured.
const cv::Mat& frame() {
    static const cv::Mat picture = makeFrame();
    return picture;
}

// The black-and-white mode's picture: an adaptive threshold of the frame, width a multiple of 8.
const cv::Mat& bilevelFrame() {
    static const cv::Mat picture = [] {
        cv::Mat grey, bilevel;
        cv::cvtColor(frame(), grey, cv::COLOR_BGR2GRAY);
        // A pixel turns white when it is brighter than the mean of its 31 x 31 surroundings less
        // 10: around a mean of 218 the limit is 208. Even areas, the dark desk included, therefore
        // come out mostly white and the strokes black.
        cv::adaptiveThreshold(grey, bilevel, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 31,
                              10);
        return bilevel;
    }();
    return picture;
}

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvbench-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, hence the mutable string. If it
        // fails, path_ stays empty, names resolve against the working directory, and the
        // destructor removes nothing.
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchFolder() {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// One folder for the whole process, made on first use and removed with its contents at normal
// exit.
const ScratchFolder& scratch() {
    static const ScratchFolder folder;
    return folder;
}

// Each iteration runs the floor and then our encoder, so both meet the same machine load. Only our
// time is handed to the library; the floor goes to the counters.
void BM_JpegQ80(benchmark::State& state) {
    const bool toFile = state.range(0) != 0;
    const StillImage image{frame(), false, 300, 80};
    const std::string file = scratch() / "frame.jpg";
    const std::size_t frameBytes = frame().total() * frame().elemSize();
    std::vector<std::uint8_t> copy(frameBytes);
    tjhandle compressor = tjInitCompress();
    // The worst-case size for these dimensions and this subsampling. The encode call forbids
    // reallocation, so size, subsampling and buffer have to change together.
    unsigned long capacity = tjBufSize(kWidth, kHeight, TJSAMP_420);
    unsigned char* jpeg = tjAlloc(static_cast<int>(capacity));
    double floorSeconds = 0;
    double oursSeconds = 0;
    std::size_t size = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::memcpy(copy.data(), frame().data, frameBytes);
        // Holds the buffer's capacity going in and the encoded length coming out, so it is reset
        // for every encode.
        unsigned long jpegSize = capacity;
        // Pitch 0 means rows packed without padding, as the memcpy leaves them.
        tjCompress2(compressor, copy.data(), kWidth, 0, kHeight, TJPF_BGR, &jpeg, &jpegSize,
                    TJSAMP_420, 80, TJFLAG_NOREALLOC);
        benchmark::DoNotOptimize(jpeg);
        floorSeconds += secondsSince(start);

        start = Clock::now();
        if (toFile) {
            benchmark::DoNotOptimize(kv::output::writeImage(image, file, ImageFormat::Jpeg));
        } else {
            const auto bytes = kv::output::encodeJpeg(image);
            size = bytes.size();
            benchmark::DoNotOptimize(bytes.data());
        }
        const double ours = secondsSince(start);
        oursSeconds += ours;
        state.SetIterationTime(ours);
    }
    tjFree(jpeg);
    tjDestroy(compressor);
    const auto n = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = floorSeconds / n * 1e3;
    state.counters["ms"] = oursSeconds / n * 1e3;
    // A ratio of totals, so the iteration count cancels: 3 s against a floor of 2 s gives 1.5.
    state.counters["ratio"] = oursSeconds / floorSeconds;
    if (!toFile) state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_JpegQ80)
    ->ArgName("to_file")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Times encoding and file writing together, overwriting the same file each iteration.
void writeFormat(benchmark::State& state, const StillImage& image, const std::string& name,
                 ImageFormat format) {
    const std::string file = scratch() / name;
    for (auto _ : state) benchmark::DoNotOptimize(kv::output::writeImage(image, file, format));
    std::error_code ignored;
    // Measures the file left by the last iteration. If it cannot be read, file_size returns its
    // error value, which shows up as a count near 1.8e19.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file, ignored));
}

void BM_Png(benchmark::State& state) {
    writeFormat(state, StillImage{frame(), false, 300, 80}, "frame.png", ImageFormat::Png);
}
BENCHMARK(BM_Png)->Unit(benchmark::kMillisecond);

void BM_TiffG4(benchmark::State& state) {
    writeFormat(state, StillImage{bilevelFrame(), true, 300, 80}, "frame.tif", ImageFormat::Tiff);
}
BENCHMARK(BM_TiffG4)->Unit(benchmark::kMillisecond);

void BM_TiffColour(benchmark::State& state) {
    writeFormat(state, StillImage{frame(), false, 300, 80}, "colour.tif", ImageFormat::Tiff);
}
BENCHMARK(BM_TiffColour)->Unit(benchmark::kMillisecond);

void BM_Jpeg2000(benchmark::State& state) {
    writeFormat(state, StillImage{frame(), false, 300, 80}, "frame.jp2", ImageFormat::Jp2);
}
// The count is fixed at two, in place of letting the library repeat until its minimum time is
// reached.
BENCHMARK(BM_Jpeg2000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The hundredth capture of a growing document: a PDF of 100 pages, each a JPEG page image
// (quality 90) of the frame, against writing those pages' bytes once.
void BM_Pdf100Pages(benchmark::State& state) {
    // Encoded once outside the loop; the page files and the floor all use these same bytes.
    const auto bytes = kv::output::encodeJpeg(StillImage{frame(), false, 300, 90});
    std::vector<std::string> pages;
    for (int i = 0; i < kPdfPages; ++i) {
        pages.push_back(scratch() / ("page" + std::to_string(i) + ".jpg"));
        if (FILE* out = std::fopen(pages.back().c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
    }
    const std::string pdf = scratch() / "document.pdf";
    const std::string floorFile = scratch() / "pages.bin";
    // Once untimed, so both sides start with their files existing and the pages cached.
    benchmark::DoNotOptimize(kv::output::writePdf(pages, pdf));
    double floorSeconds = 0;
    double oursSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (FILE* out = std::fopen(floorFile.c_str(), "wb")) {
            // The floor writes from memory, while writePdf is given only the page paths.
            for (int i = 0; i < kPdfPages; ++i) std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        floorSeconds += secondsSince(start);

        start = Clock::now();
        benchmark::DoNotOptimize(kv::output::writePdf(pages, pdf));
        const double ours = secondsSince(start);
        oursSeconds += ours;
        state.SetIterationTime(ours);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = floorSeconds / n * 1e3;
    state.counters["ms"] = oursSeconds / n * 1e3;
    state.counters["ratio"] = oursSeconds / floorSeconds;
    state.counters["page_bytes"] = static_cast<double>(bytes.size());
    // The PDF and the floor's file stay until the scratch folder goes. The library may call this
    // function several times while settling on an iteration count, and each call writes its pages
    // anew.
    for (const auto& page : pages) std::remove(page.c_str());
}
// The two-second minimum counts the manual time, that is writePdf alone, so a run lasts longer
// than that by the floor and the setup.
BENCHMARK(BM_Pdf100Pages)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

}  // namespace
