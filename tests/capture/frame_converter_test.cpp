// Camera frames of every subtype back to BGR: made by GStreamer's own converters and encoder
// from a picture with a known answer, then converted by ours.
#include <gtest/gtest.h>

#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "capture/frame_converter.h"
#include "capture/virtual_pictures.h"
#include "platform/gst_init.h"

namespace kv {
namespace {

// Both sides are even, as formats with halved chroma need, and the quadrants come out at 32x24.
constexpr Size kSize{64, 48};

// Scalars are in BGR order. The right and bottom parts take whatever the integer halves leave
// over, so the whole picture is covered at odd sizes too.
cv::Mat quadrants(Size size) {
    cv::Mat picture(size.height, size.width, CV_8UC3);
    const int w = size.width / 2;
    const int h = size.height / 2;
    picture(cv::Rect(0, 0, w, h)).setTo(cv::Scalar(0, 0, 255));
    picture(cv::Rect(w, 0, size.width - w, h)).setTo(cv::Scalar(0, 255, 0));
    picture(cv::Rect(0, h, w, size.height - h)).setTo(cv::Scalar(255, 0, 0));
    picture(cv::Rect(w, h, size.width - w, size.height - h)).setTo(cv::Scalar(255, 255, 255));
    return picture;
}

// Copies the contents, so the result stays valid after the buffer is unmapped and can be cut or
// rearranged by a test.
std::vector<std::uint8_t> bytesOf(GstBuffer* buffer) {
    GstMapInfo map;
    EXPECT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
    std::vector<std::uint8_t> bytes(map.data, map.data + map.size);
    gst_buffer_unmap(buffer, &map);
    return bytes;
}

// Looks only at the four quadrant centres of a 64x48 picture. Near the edges between colours,
// shared chroma samples and JPEG blocks mix neighbours, so exact colours can't be expected there.
// The sample points are fixed, so a frame of another size would need its own.
void expectQuadrants(const BgrFrame& frame, int tolerance) {
    const cv::Mat expected = quadrants(frame.size);
    // Wraps the frame's memory without copying, which is why the const has to be cast away; the
    // matrix is only read and must not outlive the frame.
    const cv::Mat actual(frame.size.height, frame.size.width, CV_8UC3,
                         const_cast<std::uint8_t*>(frame.data()), frame.stride());
    for (const auto& [x, y] :
         {std::pair{16, 12}, std::pair{48, 12}, std::pair{16, 36}, std::pair{48, 36}}) {
        const cv::Vec3b a = actual.at<cv::Vec3b>(y, x);
        const cv::Vec3b e = expected.at<cv::Vec3b>(y, x);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a[c], e[c], tolerance) << "at " << x << "," << y << " channel " << c;
    }
}

BgrFrame frameOf(Size size) {
    BgrFrame frame;
    frame.size = size;
    // The size has to be set first, because the allocation asks the frame itself how many bytes it
    // needs.
    frame.pixels = std::make_unique<std::uint8_t[]>(frame.bytes());
    return frame;
}

class FrameConverterTest : public testing::TestWithParam<MediaSubtype> {
protected:
    // A fatal failure here keeps the test body from running, so no test encodes a picture without
    // GStreamer.
    void SetUp() override { ASSERT_TRUE(ensureGstreamer()); }
    Capability format() const { return {GetParam(), kSize}; }
    // Allows for what each format loses. Five bits per channel leave steps of 8, and JPEG strays
    // further. For Y800 the limit of 256 is above the largest possible difference of 255, so that
    // case checks only that the conversion succeeds.
    int tolerance() const {
        switch (GetParam()) {
            case MediaSubtype::Mjpg:
                return 16;
            case MediaSubtype::Rgb565:
            case MediaSubtype::Rgb555:
                return 8;
            case MediaSubtype::Y800:
                return 256;  // no colour to keep
            default:
                return 6;
        }
    }
};

TEST_P(FrameConverterTest, GivesBackThePicture) {
    const BufferPtr raw = encodePicture(quadrants(kSize), format());
    ASSERT_TRUE(raw);
    FrameConverter converter(format());
    BgrFrame frame = frameOf(kSize);
    ASSERT_TRUE(converter.convert(raw.get(), frame)) << converter.lastProblem();
    expectQuadrants(frame, tolerance());
}

// The layout still describes the whole picture while only half of its bytes are passed. Besides
// refusing, the converter must leave a reason in lastProblem(), which other tests print when a
// conversion fails.
TEST_P(FrameConverterTest, ShortFrameIsRefused) {
    const BufferPtr raw = encodePicture(quadrants(kSize), format());
    ASSERT_TRUE(raw);
    const auto bytes = bytesOf(raw.get());
    FrameConverter converter(format());
    BgrFrame frame = frameOf(kSize);
    EXPECT_FALSE(converter.convert(bytes.data(), bytes.size() / 2, defaultLayout(format()), frame));
    EXPECT_FALSE(converter.lastProblem().empty());
}

INSTANTIATE_TEST_SUITE_P(Subtypes, FrameConverterTest,
                         testing::Values(MediaSubtype::Yuy2, MediaSubtype::Uyvy, MediaSubtype::Yvyu,
                                         MediaSubtype::Nv12, MediaSubtype::Yv12, MediaSubtype::I420,
                                         MediaSubtype::Rgb24, MediaSubtype::Rgb32,
                                         MediaSubtype::Rgb565, MediaSubtype::Rgb555,
                                         MediaSubtype::Y800, MediaSubtype::Mjpg),
                         [](const auto& info) { return std::string(subtypeName(info.param)); });

// Cameras with padded rows describe their planes in the buffer's video meta.
class PaddedLayoutTest : public testing::TestWithParam<MediaSubtype> {};

// Copies a tightly packed picture into a buffer with 16 spare bytes before each plane and 40 after
// each row, then describes that arrangement in the video meta. A converter that assumed the
// default layout would read from the wrong places and miss the colours.
TEST_P(PaddedLayoutTest, FollowsTheVideoMeta) {
    ASSERT_TRUE(ensureGstreamer());
    const Capability format{GetParam(), kSize};
    const BufferPtr raw = encodePicture(quadrants(kSize), format);
    ASSERT_TRUE(raw);
    const auto tight = bytesOf(raw.get());
    const RawLayout layout = defaultLayout(format);
    // NV12 has a luma plane and one of interleaved chroma, I420 has three separate planes, and
    // YUY2 packs everything into one. A subtype added to the suite needs its plane count here and
    // its GStreamer format below, or it is treated as YUY2.
    const int planes = GetParam() == MediaSubtype::Nv12   ? 2
                       : GetParam() == MediaSubtype::I420 ? 3
                                                          : 1;
    constexpr std::size_t kPad = 40;
    gsize offsets[GST_VIDEO_MAX_PLANES] = {};
    gint strides[GST_VIDEO_MAX_PLANES] = {};
    std::vector<std::uint8_t> padded;
    for (int p = 0; p < planes; ++p) {
        // Planes after the first hold chroma at half height: 24 rows for a picture of 48.
        const int rows = p == 0 ? kSize.height : kSize.height / 2;
        // For NV12 with a tight stride of 64, rows become 104 bytes. Plane 0 starts at 16 and ends
        // at 16 + 48 * 104 = 5008, so plane 1 starts at 5024.
        offsets[p] = padded.size() + 16;
        strides[p] = static_cast<gint>(layout.stride[p] + kPad);
        // Growing the vector also fills the gap before the plane. The rows copied next overwrite
        // the filler except in the padding, so 0x55 turning up as picture content means that
        // padding was read.
        padded.resize(offsets[p] + static_cast<std::size_t>(rows) * strides[p], 0x55);
        for (int row = 0; row < rows; ++row)
            std::memcpy(padded.data() + offsets[p] + row * strides[p],
                        tight.data() + layout.offset[p] + row * layout.stride[p], layout.stride[p]);
    }
    BufferPtr buffer(gst_buffer_new_allocate(nullptr, padded.size(), nullptr));
    gst_buffer_fill(buffer.get(), 0, padded.data(), padded.size());
    GstVideoFormat gstFormat = GetParam() == MediaSubtype::Nv12   ? GST_VIDEO_FORMAT_NV12
                               : GetParam() == MediaSubtype::I420 ? GST_VIDEO_FORMAT_I420
                                                                  : GST_VIDEO_FORMAT_YUY2;
    gst_buffer_add_video_meta_full(buffer.get(), GST_VIDEO_FRAME_FLAG_NONE, gstFormat, kSize.width,
                                   kSize.height, planes, offsets, strides);

    FrameConverter converter(format);
    BgrFrame frame = frameOf(kSize);
    ASSERT_TRUE(converter.convert(buffer.get(), frame)) << converter.lastProblem();
    expectQuadrants(frame, 6);
}

INSTANTIATE_TEST_SUITE_P(Subtypes, PaddedLayoutTest,
                         testing::Values(MediaSubtype::Yuy2, MediaSubtype::Nv12,
                                         MediaSubtype::I420),
                         [](const auto& info) { return std::string(subtypeName(info.param)); });

// The JPEG itself is valid, so the only ground for refusal is that its own 32x24 disagrees with
// the 64x48 the converter was set up for.
TEST(FrameConverter, JpegOfAnotherSizeIsRefused) {
    ASSERT_TRUE(ensureGstreamer());
    const BufferPtr jpeg = encodePicture(quadrants({32, 24}), {MediaSubtype::Mjpg, {32, 24}});
    ASSERT_TRUE(jpeg);
    FrameConverter converter({MediaSubtype::Mjpg, kSize});
    BgrFrame frame = frameOf(kSize);
    EXPECT_FALSE(converter.convert(jpeg.get(), frame));
}

// Captures read these frames, so MJPG is decoded exactly as an independent reader (OpenCV's)
// decodes it, not approximately (a fast IDCT strays by a few levels on detailed pictures).
TEST(FrameConverter, JpegDecodesExactlyAsAReferenceReader) {
    ASSERT_TRUE(ensureGstreamer());
    constexpr Size size{320, 240};
    cv::Mat picture(size.height, size.width, CV_8UC3);
    // A fixed seed makes the same picture on each run, so a mismatch can be reproduced.
    cv::RNG random(7);
    random.fill(picture, cv::RNG::UNIFORM, 0, 256);
    // Softens pure noise into detail that still varies everywhere. Flat quadrants would hardly
    // exercise the decoder's rounding. The zero kernel size lets OpenCV derive it from the sigma
    // of 1.5.
    cv::GaussianBlur(picture, picture, {0, 0}, 1.5);
    const BufferPtr jpeg = encodePicture(picture, {MediaSubtype::Mjpg, size});
    ASSERT_TRUE(jpeg);
    FrameConverter converter({MediaSubtype::Mjpg, size});
    BgrFrame frame = frameOf(size);
    ASSERT_TRUE(converter.convert(jpeg.get(), frame)) << converter.lastProblem();

    // Decodes the very same JPEG bytes, so the encoder's losses are in both pictures and only the
    // decoders are compared.
    const cv::Mat reference = cv::imdecode(bytesOf(jpeg.get()), cv::IMREAD_COLOR);
    ASSERT_EQ(reference.size(), cv::Size(size.width, size.height));
    const cv::Mat decoded(size.height, size.width, CV_8UC3, frame.data(), frame.stride());
    // NORM_INF is the largest difference in any single channel, so 0 demands that every byte
    // agrees.
    EXPECT_EQ(cv::norm(decoded, reference, cv::NORM_INF), 0);
}

// The bytes lack even a JPEG start marker. The layout is left empty, since compressed data has no
// planes or strides to describe.
TEST(FrameConverter, GarbageJpegIsRefused) {
    const std::vector<std::uint8_t> garbage(500, 0x42);
    FrameConverter converter({MediaSubtype::Mjpg, kSize});
    BgrFrame frame = frameOf(kSize);
    EXPECT_FALSE(converter.convert(garbage.data(), garbage.size(), {}, frame));
}

TEST(FrameConverter, OddSizeOfASubsampledFormatIsRefused) {
    const Capability format{MediaSubtype::Nv12, {63, 47}};
    // At 6144 bytes this is more than the 4608 that NV12 takes even at 64x48, so the refusal can't
    // be put down to a short frame and must come from the odd size.
    const std::vector<std::uint8_t> bytes(64 * 48 * 2, 0);
    FrameConverter converter(format);
    BgrFrame frame = frameOf(format.size);
    EXPECT_FALSE(converter.convert(bytes.data(), bytes.size(), defaultLayout(format), frame));
}

}  // namespace
}  // namespace kv
