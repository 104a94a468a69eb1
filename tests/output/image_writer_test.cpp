// Every format of writeImage() read back by readers no one here wrote: ImageMagick, exiftool,
// OpenJPEG's own decoder and OpenCV's decoders. Then the ways a write can fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "output/image_writer.h"
#include "reader_tools.h"
#include "support/temp_dir.h"

namespace kv::output {
namespace {

using test::haveTool;
using test::quoted;
using test::runCommand;
using test::TempDir;

enum class Kind { Colour, Grey, Bilevel };

const char* nameOf(Kind kind) {
    return kind == Kind::Colour ? "colour" : kind == Kind::Grey ? "grey" : "bilevel";
}

// 67 x 45: rows of odd length that need padding in every format and a last byte of bits only
// partly used. Each channel varies its own way, so a swapped channel shows.
cv::Mat colourPicture() {
    cv::Mat picture(45, 67, CV_8UC3);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
            picture.at<cv::Vec3b>(y, x) = {static_cast<uchar>(x * 255 / 66),
                                           static_cast<uchar>(y * 255 / 44), 200};
    cv::RNG random(20240601);
    for (int i = 0; i < 12; ++i) {
        const cv::Point corner(random.uniform(0, 60), random.uniform(0, 40));
        cv::rectangle(
            picture, cv::Rect(corner, cv::Size(random.uniform(3, 12), 6)),
            cv::Scalar(random.uniform(0, 256), random.uniform(0, 256), random.uniform(0, 256)),
            cv::FILLED);
    }
    return picture;
}

cv::Mat pictureOf(Kind kind) {
    const cv::Mat colour = colourPicture();
    if (kind == Kind::Colour) return colour;
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    if (kind == Kind::Grey) return grey;
    // Blocks of 4 pixels, so edges fall inside bytes of packed rows too.
    cv::Mat bilevel(grey.size(), CV_8UC1);
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) {
            const bool white = ((x / 4 + y / 4 * 7) * 2654435761u >> 13 & 1) != 0;
            bilevel.at<uchar>(y, x) = white ? 255 : 0;
        }
    return bilevel;
}

StillImage stillOf(Kind kind, int dpi) {
    return StillImage{pictureOf(kind), kind == Kind::Bilevel, dpi, 90};
}

// How the pixels come back: OpenCV's decoder for the format, ImageMagick's, or OpenJPEG's. PGX is
// OpenJPEG's own test format: its encoder reads it, losslessly, and its decoder gives it back.
// (ImageMagick's PGX reader fails on every picture in Debian 12's current package.)
enum class Decoder { OpenCv, ImageMagick, OpenJpeg, OpenJpegPgx };

struct FormatCase {
    const char* extension;
    Decoder decoder;
    bool lossless;
    // The stored layout, as `layoutProbe` reports it, for colour, grey and bilevel pictures.
    const char* layoutProbe;
    std::array<const char*, 3> layout;
    // exiftool -n -p text of the resolution fields, and its value at 300 dpi and at 96 dpi;
    // null where the format has none.
    const char* resolutionTags;
    const char* at300;
    const char* at96;
};

void PrintTo(const FormatCase& format, std::ostream* out) {
    *out << format.extension;
}
void PrintTo(Kind kind, std::ostream* out) {
    *out << nameOf(kind);
}

constexpr const char* kIdentifyLayout = "identify -format '%z %[colorspace]'";

// clang-format off
const FormatCase kFormats[] = {
    {"jpg", Decoder::OpenCv, false, "exiftool -n -p '$ColorComponents $BitsPerSample'",
     {"3 8", "1 8", "1 8"}, "$XResolution $YResolution $ResolutionUnit", "300 300 1", "96 96 1"},
    {"png", Decoder::OpenCv, true, "exiftool -n -p '$ColorType $BitDepth'", {"2 8", "0 8", "0 1"},
     "$PixelsPerUnitX $PixelsPerUnitY $PixelUnits", "11811 11811 1", "3780 3780 1"},
    // Photometric 2 RGB, 1 black is zero, 0 white is zero; compression 8 Deflate, 4 CCITT G4.
    {"tif", Decoder::OpenCv, true,
     "exiftool -n -p '$SamplesPerPixel $BitsPerSample $PhotometricInterpretation $Compression'",
     {"3 8 8 8 2 8", "1 8 1 8", "1 1 0 4"}, "$XResolution $YResolution $ResolutionUnit",
     "300 300 2", "96 96 2"},
    {"bmp", Decoder::OpenCv, true, "exiftool -n -p '$BitDepth $NumColors'",
     {"24 0", "8 256", "1 2"}, "$PixelsPerMeterX $PixelsPerMeterY", "11811 11811", "3780 3780"},
    // The capture resolution box, which exiftool gives per centimetre (unit 2).
    {"jp2", Decoder::OpenJpeg, true, kIdentifyLayout, {"8 sRGB", "8 Gray", "1 Gray"},
     "$CaptureXResolution $CaptureYResolution $CaptureXResolutionUnit", "118.1102 118.1102 2",
     "37.79528 37.79528 2"},
    {"jpc", Decoder::OpenJpeg, true, kIdentifyLayout, {"8 sRGB", "8 Gray", "1 Gray"}, nullptr,
     nullptr, nullptr},
    // One component: colour is written as its luminance.
    {"pgx", Decoder::OpenJpegPgx, true, "identify -ping -format '%z'", {"8", "8", "8"}, nullptr,
     nullptr, nullptr},
    {"pnm", Decoder::OpenCv, true, kIdentifyLayout, {"8 sRGB", "8 Gray", "1 Gray"}, nullptr,
     nullptr, nullptr},
    {"tga", Decoder::ImageMagick, true, kIdentifyLayout, {"8 sRGB", "8 Gray", "8 Gray"}, nullptr,
     nullptr, nullptr},
    // ImageMagick gives Sun rasters deeper than 8 bits its own 16-bit quantum and reads the
    // others as palette pictures (sRGB). It follows the format's rule that a set bit of a
    // 1-bit raster without colour map is black; OpenCV reads such rasters otherwise.
    {"ras", Decoder::ImageMagick, true, kIdentifyLayout, {"16 sRGB", "8 sRGB", "1 sRGB"},
     nullptr, nullptr, nullptr},
};
// clang-format on

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::vector<std::string> toolsFor(const FormatCase& format) {
    std::vector<std::string> tools{"identify", "exiftool"};
    if (format.decoder == Decoder::ImageMagick) tools.push_back("convert");
    if (format.decoder == Decoder::OpenJpeg) tools.push_back("opj_decompress");
    if (format.decoder == Decoder::OpenJpegPgx) {
        tools.push_back("opj_compress");
        tools.push_back("opj_decompress");
    }
    return tools;
}

// The pixels as the format's independent decoder gives them, grey or colour as asked.
cv::Mat decode(const FormatCase& format, const std::filesystem::path& file, bool colour,
               const TempDir& scratch) {
    const int mode = colour ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE;
    if (format.decoder == Decoder::OpenCv) return cv::imread(file.string(), mode);
    const auto png = scratch / "decoded.png";
    std::string command;
    if (format.decoder == Decoder::OpenJpeg) {
        command = "opj_decompress -i " + quoted(file) + " -o " + quoted(png);
    } else if (format.decoder == Decoder::OpenJpegPgx) {
        const auto codestream = scratch / "decoded.j2k";
        command = "opj_compress -i " + quoted(file) + " -o " + quoted(codestream) +
                  " && opj_decompress -i " + quoted(codestream) + " -o " + quoted(png);
    } else {
        command = "convert " + quoted(file) + " -auto-orient " +
                  test::quoted(std::filesystem::path("png:" + png.string()));
    }
    EXPECT_EQ(runCommand(command).status, 0) << command;
    return cv::imread(png.string(), mode);
}

class ImageWriterFormatTest : public testing::TestWithParam<std::tuple<FormatCase, Kind>> {
protected:
    const FormatCase& format() const { return std::get<0>(GetParam()); }
    Kind kind() const { return std::get<1>(GetParam()); }
    std::filesystem::path file() const {
        return dir_ / (std::string("picture.") + format().extension);
    }
    void SetUp() override {
        for (const auto& tool : toolsFor(format()))
            if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    std::string probe(const std::string& command) const {
        return trimmed(runCommand(command + " " + quoted(file())).out);
    }

    TempDir dir_;
};

TEST_P(ImageWriterFormatTest, IndependentReadersSeeTheLayoutResolutionAndPixels) {
    const StillImage image = stillOf(kind(), 300);
    const cv::Mat before = image.pixels.clone();
    ASSERT_TRUE(writeImage(image, file().string(), formatOf(file().string())));
    EXPECT_EQ(cv::norm(image.pixels, before, cv::NORM_INF), 0) << "the picture was changed";

    // The header's size; the decoded pixels below show that the body holds as many.
    EXPECT_EQ(probe("identify -ping -format '%w %h'"), "67 45");
    EXPECT_EQ(probe(format().layoutProbe), format().layout[static_cast<int>(kind())]);
    if (format().resolutionTags != nullptr) {
        EXPECT_EQ(probe(std::string("exiftool -n -p '") + format().resolutionTags + "'"),
                  format().at300);
    }

    // PGX holds one component: a colour picture comes back as its luminance.
    const bool colourBack = kind() == Kind::Colour && std::string(format().extension) != "pgx";
    cv::Mat expected = image.pixels;
    if (kind() == Kind::Colour && !colourBack)
        cv::cvtColor(image.pixels, expected, cv::COLOR_BGR2GRAY);
    const cv::Mat decoded = decode(format(), file(), colourBack, dir_);
    ASSERT_EQ(decoded.size(), expected.size());
    ASSERT_EQ(decoded.type(), expected.type());
    if (format().lossless)
        EXPECT_EQ(cv::norm(decoded, expected, cv::NORM_INF), 0);
    else
        // Colour edges lose most to the halved chroma resolution.
        EXPECT_GT(cv::PSNR(decoded, expected), kind() == Kind::Grey ? 30 : 20);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageWriterFormatTest,
                         testing::Combine(testing::ValuesIn(kFormats),
                                          testing::Values(Kind::Colour, Kind::Grey, Kind::Bilevel)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).extension) + "_" +
                                    nameOf(std::get<1>(info.param));
                         });

// Formats with a resolution field write 96 dpi for a dpi of 0 or below.
class DefaultResolutionTest : public ImageWriterFormatTest {};

TEST_P(DefaultResolutionTest, DpiNotPositiveIsWrittenAs96) {
    for (const int dpi : {0, -72}) {
        ASSERT_TRUE(writeImage(stillOf(kind(), dpi), file().string(), formatOf(file().string())));
        EXPECT_EQ(probe(std::string("exiftool -n -p '") + format().resolutionTags + "'"),
                  format().at96)
            << "dpi " << dpi;
    }
}

std::vector<FormatCase> formatsWithResolution() {
    std::vector<FormatCase> formats;
    for (const auto& format : kFormats)
        if (format.resolutionTags != nullptr) formats.push_back(format);
    return formats;
}

INSTANTIATE_TEST_SUITE_P(Formats, DefaultResolutionTest,
                         testing::Combine(testing::ValuesIn(formatsWithResolution()),
                                          testing::Values(Kind::Colour)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).extension);
                         });

// The quality rule of JPEG: the picture's quality, clamped to 1..100 (ImageMagick estimates
// it back from the quantisation tables).
class JpegQualityTest : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(JpegQualityTest, WritesThePicturesQualityClamped) {
    if (!haveTool("identify")) GTEST_SKIP() << "identify is not installed";
    TempDir dir;
    StillImage image = stillOf(Kind::Colour, 300);
    image.jpegQuality = GetParam().first;
    ASSERT_TRUE(writeImage(image, (dir / "q.jpg").string(), ImageFormat::Jpeg));
    EXPECT_EQ(trimmed(runCommand("identify -format '%Q' " + quoted(dir / "q.jpg")).out),
              std::to_string(GetParam().second));
}

INSTANTIATE_TEST_SUITE_P(Qualities, JpegQualityTest,
                         testing::Values(std::pair{80, 80}, std::pair{0, 1}, std::pair{-20, 1},
                                         std::pair{150, 100}),
                         [](const auto& info) {
                             const int q = info.param.first;
                             return (q < 0 ? "minus" + std::to_string(-q) : std::to_string(q));
                         });

TEST(EncodeJpeg, GivesTheBytesOfAJpegFile) {
    TempDir dir;
    const StillImage image = stillOf(Kind::Grey, 200);
    const auto bytes = encodeJpeg(image);
    ASSERT_TRUE(writeImage(image, (dir / "same.jpg").string(), ImageFormat::Jpeg));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), test::readFile(dir / "same.jpg"));
    EXPECT_TRUE(encodeJpeg(StillImage{}).empty());
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ImageWriterFileTest : public testing::Test {
protected:
    TempDir dir_;
    StillImage image_ = stillOf(Kind::Colour, 300);
};

TEST_F(ImageWriterFileTest, FolderThatDoesNotExistFailsAndCreatesNothing) {
    EXPECT_FALSE(writeImage(image_, (dir_ / "missing/x.png").string(), ImageFormat::Png));
    EXPECT_TRUE(namesIn(dir_.path()).empty());
}

TEST_F(ImageWriterFileTest, PathUnderARegularFileFailsAndLeavesItAlone) {
    dir_.write("afile", "text");
    EXPECT_FALSE(writeImage(image_, (dir_ / "afile/x.png").string(), ImageFormat::Png));
    EXPECT_EQ(namesIn(dir_.path()), std::vector<std::string>{"afile"});
    EXPECT_EQ(test::readFile(dir_ / "afile"), "text");
}

TEST_F(ImageWriterFileTest, ReplacesAnExistingFileWhole) {
    dir_.write("x.png", std::string(100000, 'o'));
    const mode_t oldMask = ::umask(027);  // the new file's mode follows it, as open(2)'s does
    const bool written = writeImage(image_, (dir_ / "x.png").string(), ImageFormat::Png);
    ::umask(oldMask);
    ASSERT_TRUE(written);
    EXPECT_EQ(namesIn(dir_.path()), std::vector<std::string>{"x.png"});
    const cv::Mat back = cv::imread((dir_ / "x.png").string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(cv::norm(back, image_.pixels, cv::NORM_INF), 0);
    struct stat info {};
    ASSERT_EQ(::stat((dir_ / "x.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Encoding fails for a picture no format holds: the old file stays as it was, no temporary.
TEST_F(ImageWriterFileTest, FailedEncodingKeepsTheOldFileAndLeavesNoTemporary) {
    dir_.write("x.tif", "old");
    const StillImage unusable{cv::Mat(4, 4, CV_16UC1, cv::Scalar(1)), false, 300, 90};
    for (const auto format :
         {ImageFormat::Jpeg, ImageFormat::Bmp, ImageFormat::Png, ImageFormat::Tiff,
          ImageFormat::Jp2, ImageFormat::Jpc, ImageFormat::Pgx, ImageFormat::Pnm, ImageFormat::Tga,
          ImageFormat::Ras, ImageFormat::Pdf}) {
        EXPECT_FALSE(writeImage(unusable, (dir_ / "x.tif").string(), format));
        EXPECT_FALSE(writeImage(StillImage{}, (dir_ / "x.tif").string(), format));
    }
    EXPECT_EQ(namesIn(dir_.path()), std::vector<std::string>{"x.tif"});
    EXPECT_EQ(test::readFile(dir_ / "x.tif"), "old");
}

TEST_F(ImageWriterFileTest, ADirectoryAtThePathStaysAndNoTemporaryIsLeft) {
    std::filesystem::create_directory(dir_ / "x.bmp");
    EXPECT_FALSE(writeImage(image_, (dir_ / "x.bmp").string(), ImageFormat::Bmp));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "x.bmp"));
    EXPECT_EQ(namesIn(dir_.path()), std::vector<std::string>{"x.bmp"});
}

// A link planted at the name is replaced by the picture; what it pointed to is untouched.
TEST_F(ImageWriterFileTest, SymlinkAtThePathIsReplacedNotFollowed) {
    const auto target = dir_.write("target", "keep");
    std::filesystem::create_symlink(target, dir_ / "x.jpg");
    ASSERT_TRUE(writeImage(image_, (dir_ / "x.jpg").string(), ImageFormat::Jpeg));
    EXPECT_FALSE(std::filesystem::is_symlink(dir_ / "x.jpg"));
    EXPECT_EQ(test::readFile(target), "keep");
    EXPECT_FALSE(cv::imread((dir_ / "x.jpg").string()).empty());
}

TEST_F(ImageWriterFileTest, PathWithoutDotIsWrittenUnderExactlyThatName) {
    const auto file = dir_ / "capture";
    ASSERT_TRUE(writeImage(image_, file.string(), formatOf(file.string())));
    EXPECT_EQ(namesIn(dir_.path()), std::vector<std::string>{"capture"});
    EXPECT_FALSE(cv::imread(file.string()).empty());
}

// A part of a larger picture (rows not contiguous) is written as that part alone.
TEST_F(ImageWriterFileTest, RegionOfALargerPictureIsWrittenAsItself) {
    const cv::Mat region = image_.pixels(cv::Rect(5, 3, 41, 30));
    ASSERT_FALSE(region.isContinuous());
    for (const char* name : {"r.png", "r.bmp", "r.tif", "r.pnm", "r.ras"}) {
        const auto file = dir_ / name;
        ASSERT_TRUE(
            writeImage(StillImage{region, false, 300, 90}, file.string(), formatOf(file.string())));
        const cv::Mat back = cv::imread(file.string(), cv::IMREAD_COLOR);
        ASSERT_EQ(back.size(), region.size()) << name;
        EXPECT_EQ(cv::norm(back, region, cv::NORM_INF), 0) << name;
    }
}

}  // namespace
}  // namespace kv::output
