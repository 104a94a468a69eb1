// KvCapture and its settings through the exported interface, on virtual cameras showing known
// pictures; every file is read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "capture_fixture.h"
#include "reader_tools.h"
#include "tools/scenegen/scene.h"

namespace kv::test {
namespace {

// The library's private temporary folder, once per process (it is decided at first use).
class PrivateTemp : public testing::Environment {
public:
    // gtest runs this before the first test, and so before the library can look up its temporary
    // folder. The last argument of setenv replaces a TMPDIR that is already set.
    void SetUp() override {
        std::filesystem::create_directories(folder_.path());
        setenv("TMPDIR", folder_.path().c_str(), 1);
    }
    static const std::filesystem::path& folder() { return folder_.path(); }

private:
    // Static, so that folder() works without the environment object, which gtest owns.
    static inline TempDir folder_;
};
// A global initializer, so the registration happens before main starts the tests. gtest takes
// ownership and deletes the object; the variable exists only for the call.
[[maybe_unused]] testing::Environment* const privateTemp =
    testing::AddGlobalTestEnvironment(new PrivateTemp);

// Files in folder whose names start with prefix.
int filesIn(const std::filesystem::path& folder, const std::string& prefix = "") {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.path().filename().string().starts_with(prefix);
    return count;
}

// The number of page files the library currently keeps for its PDF documents, told by their name
// prefix in the private folder.
int pdfPageFiles() {
    return filesIn(PrivateTemp::folder(), "pdf");
}

// What an independent reader says of an image file ("%w %h %x %z" and the like).
std::string identify(const std::filesystem::path& file, const std::string& format) {
    // The single quotes keep the shell away from the format, so a format must not contain one
    // itself. The units option makes %x and %y dots per inch even for a file that stores another
    // unit.
    return runCommand("identify -units PixelsPerInch -format '" + format + "' " + test::quoted(file))
        .out;
}

// What exiftool reads from a file, printed with -p's format.
std::string exif(const std::filesystem::path& file, const std::string& format) {
    // -n prints raw values, such as 0 for a greyscale ColorType, instead of words. Without the
    // single quotes the shell would expand $ColorType as a variable of its own.
    std::string out = runCommand("exiftool -n -p '" + format + "' " + test::quoted(file)).out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The image must be 8-bit with three channels, as read() gives it, and the point inside it. at()
// takes the row first, hence y before x.
Bgr colourAt(const cv::Mat& image, int x, int y) {
    const cv::Vec3b p = image.at<cv::Vec3b>(y, x);
    return {p[0], p[1], p[2]};
}

// Which quadrant colour a pixel shows, through the camera's YUY2 chroma and a lossy file.
bool shows(const cv::Mat& image, int x, int y, Bgr colour) {
    return near(colourAt(image, x, y), colour, 48);
}

class StillCaptureTest : public CaptureTest {
protected:
    // One camera showing quadrants (red, green / blue, white) of width x height, open into an
    // offscreen window, with a first frame.
    void openQuadrants(int width = 320, int height = 240) {
        CameraDeclaration camera;
        camera.formats = "YUY2 " + std::to_string(width) + "x" + std::to_string(height);
        camera.source = "image:" + quadrants("quadrants.ppm", width, height);
        openCamera(camera);
    }
    // Returns void because ASSERT_EQ leaves by a plain return. Waiting for a frame matters: a
    // capture without one gives 0 and writes nothing.
    void openCamera(const CameraDeclaration& camera) {
        declareCameras({camera});
        ASSERT_EQ(KvOpenCamera(0, window(320, 240)), 0);
        waitForFrame(0);
    }
    std::string out(const std::string& name) const { return (dir_ / name).string(); }
    // IMREAD_COLOR turns grey and one-bit files into 8-bit BGR too, so one pixel check serves all
    // formats. A missing or unreadable file gives an empty picture, not an exception.
    static cv::Mat read(const std::string& file) { return cv::imread(file, cv::IMREAD_COLOR); }
};

TEST_F(StillCaptureTest, NothingWithoutAFrameOrPath) {
    // The camera is declared but never opened, so there is no frame to capture.
    declareCameras({CameraDeclaration{}});
    EXPECT_EQ(KvCapture(0, out("early.jpg").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(out("early.jpg")));
    EXPECT_EQ(KvCapture(0, nullptr), 0);
    // Only one camera is declared, so index 5 names none.
    EXPECT_EQ(KvCapture(5, out("nope.jpg").c_str()), 0);
}

TEST_F(StillCaptureTest, PlainCaptureKeepsThePictureAndItsTags) {
    openQuadrants();
    KvSetDPI(0, 300);
    KvSetJpgQuality(0, 95);
    const std::string file = out("page.jpg");
    EXPECT_EQ(KvCapture(0, file.c_str()), 1);
    const cv::Mat image = read(file);
    ASSERT_EQ(image.size(), cv::Size(320, 240));
    // The sample points lie 40 pixels from the corners, well away from the borders at x = 160 and
    // y = 120, where chroma subsampling and JPEG blocks mix the colours.
    EXPECT_TRUE(shows(image, 40, 40, kRed));
    EXPECT_TRUE(shows(image, 280, 40, kGreen));
    EXPECT_TRUE(shows(image, 40, 200, kBlue));
    EXPECT_TRUE(shows(image, 280, 200, kWhite));
    // Width, height, horizontal and vertical dpi, then the JPEG quality.
    EXPECT_EQ(identify(file, "%w %h %x %y %Q"), "320 240 300 300 95");
}

// Where the red quadrant (top left of the frame) ends up.
struct OrientationCase {
    const char* name;
    int rotation;  // KvSetRotate's argument: quarter turns
    bool hflip;
    bool vflip;
    // The size after the turn; quarter turns swap 320 x 240 into 240 x 320. redAt is a point in
    // that turned picture.
    cv::Size size;
    cv::Point redAt;
};

class OrientationTest : public StillCaptureTest,
                        public testing::WithParamInterface<OrientationCase> {};

TEST_P(OrientationTest, FlipsThenTurns) {
    const OrientationCase& c = GetParam();
    openQuadrants();
    // The turn is set before the flips and still applies after them, so the order of the setter
    // calls does not decide the order of the steps.
    KvSetRotate(0, c.rotation);
    KvSetHFlip(0, c.hflip);
    KvSetVFlip(0, c.vflip);
    const std::string file = out("turned.png");
    ASSERT_EQ(KvCapture(0, file.c_str()), 1);
    const cv::Mat image = read(file);
    ASSERT_EQ(image.size(), c.size);
    EXPECT_TRUE(shows(image, c.redAt.x, c.redAt.y, kRed));
}

// The points sit 10 pixels in from a corner. The mirrored_then_clockwise case fixes the order:
// mirroring takes red to the top right, and the turn takes it to the bottom right, (230, 310).
// Turning first and mirroring afterwards would put it at the top left.
INSTANTIATE_TEST_SUITE_P(
    Views, OrientationTest,
    testing::Values(OrientationCase{"as_is", 0, false, false, {320, 240}, {10, 10}},
                    OrientationCase{"clockwise", 1, false, false, {240, 320}, {230, 10}},
                    OrientationCase{"half_turn", 2, false, false, {320, 240}, {310, 230}},
                    OrientationCase{"anticlockwise", 3, false, false, {240, 320}, {10, 310}},
                    OrientationCase{"mirrored", 0, true, false, {320, 240}, {310, 10}},
                    OrientationCase{"mirrored_then_clockwise", 1, true, false, {240, 320},
                                    {230, 310}},
                    OrientationCase{"upside_down", 0, false, true, {320, 240}, {10, 230}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ResizeCase {
    const char* name;
    float ratio;
    cv::Size size;
};

class ResizeTest : public StillCaptureTest, public testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeTest, ResizesOnlyByARealRatio) {
    openQuadrants();
    // Resizing is switched on in every case, so the ratio alone decides whether it takes effect.
    KvSetResize(0, true, GetParam().ratio);
    const std::string file = out("resized.png");
    ASSERT_EQ(KvCapture(0, file.c_str()), 1);
    EXPECT_EQ(read(file).size(), GetParam().size);
}

// 1.5 gives 320 x 1.5 = 480 by 240 x 1.5 = 360. A ratio that is unusable or as good as 1 is no
// error: the capture still succeeds, at the frame's own size.
INSTANTIATE_TEST_SUITE_P(Ratios, ResizeTest,
                         testing::Values(ResizeCase{"larger", 1.5f, {480, 360}},
                                         ResizeCase{"smaller", 0.25f, {80, 60}},
                                         ResizeCase{"within_0_002_of_1", 1.001f, {320, 240}},
                                         ResizeCase{"zero", 0.0f, {320, 240}},
                                         ResizeCase{"negative", -2.0f, {320, 240}},
                                         ResizeCase{"beyond_any_file", 1e9f, {320, 240}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StillCaptureTest, ScanAreaCutsFramePixelsEvenAfterAResize) {
    openQuadrants();
    // The numbers are fractions of the frame: half of 320 is 160 pixels, and the full height stays
    // 240.
    ASSERT_TRUE(KvAddCustomScanSize(0, "left half", 0.0f, 0.0f, 0.5f, 1.0f));
    // The new size is last in the list, so its index is the count less one.
    ASSERT_TRUE(KvSetScanSize(0, KvGetScanSizeCount(0) - 1));
    const std::string plain = out("half.png");
    ASSERT_EQ(KvCapture(0, plain.c_str()), 1);
    const cv::Mat half = read(plain);
    ASSERT_EQ(half.size(), cv::Size(160, 240));
    // The two rows lie on either side of the border between red and blue at y = 120; x = 150 is
    // near the right edge of the cut, yet still left of green.
    EXPECT_TRUE(shows(half, 150, 110, kRed));
    EXPECT_TRUE(shows(half, 150, 130, kBlue));

    // The rectangle stays in frame pixels: on a picture 1.5 times larger it covers less, and
    // the red quadrant now reaches down to row 180.
    KvSetResize(0, true, 1.5f);
    const std::string resized = out("resized_half.png");
    ASSERT_EQ(KvCapture(0, resized.c_str()), 1);
    const cv::Mat part = read(resized);
    // The enlarged picture is 480 x 360. A rectangle scaled along with it would have given 240 x
    // 360 here.
    ASSERT_EQ(part.size(), cv::Size(160, 240));
    EXPECT_TRUE(shows(part, 150, 170, kRed));
    EXPECT_TRUE(shows(part, 150, 190, kBlue));
}

TEST_F(StillCaptureTest, SelectionDrawnInTheWindowCutsThePicture) {
    openQuadrants();  // fills the 320 x 240 window exactly
    KvSetMouseMode(0, 1);
    const KvWindow view = windows_.back();
    // Window and frame have the same size, so mouse positions are frame pixels. The drag starts
    // right of 160 and below 120 and stays in the white quadrant, 80 wide and 70 high.
    KvOnLMousePress(view, 170, 130);
    KvOnMouseMoving(view, 250, 200);
    KvOnLMouseRelease(view, 250, 200);
    const KvRect selection = KvGetRect(0);
    ASSERT_EQ(selection.right - selection.left, 80);
    const std::string file = out("selected.png");
    ASSERT_EQ(KvCapture(0, file.c_str()), 1);
    const cv::Mat image = read(file);
    // The file is compared with the rectangle the library reports, so the two must agree to the
    // pixel.
    EXPECT_EQ(image.size(), cv::Size(selection.right - selection.left,
                                     selection.bottom - selection.top));
    EXPECT_TRUE(shows(image, 5, 5, kWhite));
}

TEST_F(StillCaptureTest, ColourModes) {
    openQuadrants(322, 240);  // not a multiple of 8 wide
    KvSetDevColor(0, 1);
    const std::string grey = out("grey.png");
    ASSERT_EQ(KvCapture(0, grey.c_str()), 1);
    // Grey keeps the odd width of 322. Only black and white rounds up to a multiple of 8: 322 / 8
    // is 40.25, so 41 x 8 = 328.
    EXPECT_EQ(identify(grey, "%w %h"), "322 240");
    EXPECT_EQ(exif(grey, "$ColorType $BitDepth"), "0 8");

    KvSetDevColor(0, 2);
    KvSetDPI(0, 200);
    struct Case {
        const char* name;
        const char* depthTags;
        const char* depth;
    };
    // Each format records its depth under different tags. PNG shows colour type 0 with 1 bit; for
    // TIFF, compression 4 is CCITT Group 4, which exists only for one-bit pictures.
    for (const Case& c : {Case{"bw.png", "$ColorType $BitDepth", "0 1"},
                          Case{"bw.tif", "$BitsPerSample $Compression", "1 4"},
                          Case{"bw.bmp", "$BitDepth", "1"}}) {
        SCOPED_TRACE(c.name);
        const std::string file = out(c.name);
        ASSERT_EQ(KvCapture(0, file.c_str()), 1);
        EXPECT_EQ(identify(file, "%w %h"), "328 240");
        EXPECT_EQ(exif(file, c.depthTags), c.depth);
    }
    EXPECT_EQ(identify(out("bw.tif"), "%x"), "200");
    KvSetDevColor(0, 7);  // ignored: black and white stays
    ASSERT_EQ(KvCapture(0, out("still_bw.png").c_str()), 1);
    EXPECT_EQ(exif(out("still_bw.png"), "$BitDepth"), "1");
}

TEST_F(StillCaptureTest, Dpi255ScalesByTheCalibration) {
    openQuadrants();
    // 255 selects the calibrated scaling and is still written to the file as its dpi.
    KvSetDPI(0, 255);
    const std::string defaults = out("calibrated.tif");
    ASSERT_EQ(KvCapture(0, defaults.c_str()), 1);
    EXPECT_EQ(identify(defaults, "%w %h %x"), "384 290 255");  // 320 x 2132/1775, 240 x 1526/1262

    std::filesystem::create_directories(config_);
    // Written while the camera is open, so the next capture has to read it afresh. The unusable
    // width and height fall back to the defaults, which keeps the size at 384 x 290, while magic=1
    // turns on the red boost.
    dir_.write("config/conf.ini", "[Scale]\nwidth=garbage\nheight=-4\nmagic=1\n");
    const std::string boosted = out("boosted.tif");
    ASSERT_EQ(KvCapture(0, boosted.c_str()), 1);
    const cv::Mat image = read(boosted);
    ASSERT_EQ(image.size(), cv::Size(384, 290));
    // A boost that wrapped past 255 would leave the red nearly black and fail here.
    EXPECT_TRUE(shows(image, 10, 10, kRed));  // 255 stays 255
}

TEST_F(StillCaptureTest, SplitWritesTwoHalvesAndCountsNone) {
    openQuadrants();
    KvEnableSplitCap(0, true);
    const std::string file = out("book.png");
    // Both files are written, yet the return value is 0: the count does not include split halves.
    EXPECT_EQ(KvCapture(0, file.c_str()), 0);
    const cv::Mat left = read(file);
    const cv::Mat right = read(out("book_split.png"));
    ASSERT_EQ(left.size(), cv::Size(160, 240));
    ASSERT_EQ(right.size(), cv::Size(160, 240));
    EXPECT_TRUE(shows(left, 10, 10, kRed));
    // Point (10, 10) of the right half is (170, 10) in the frame, inside green.
    EXPECT_TRUE(shows(right, 10, 10, kGreen));
}

TEST_F(StillCaptureTest, OtherCaptureModesWriteNothing) {
    openQuadrants();
    KvSetCaptureMode(0, 2);
    EXPECT_EQ(KvCapture(0, out("none.jpg").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(out("none.jpg")));
}

// The turn-the-page prompt; the test's answer makes the second side smaller.
int turnPageAndShrink(const char* text, const char* caption, unsigned flags) {
    EXPECT_STREQ(text, "请翻面, 然后点击确定按钮!");
    EXPECT_STREQ(caption, "提示");
    EXPECT_EQ(flags, KV_MB_OK);
    // The prompt comes between the two sides, so this ratio applies to the second only. It also
    // means the library must accept setting calls from inside the callback.
    KvSetResize(0, true, 0.5f);
    return KV_ID_OK;
}

TEST_F(StillCaptureTest, TwoSidedStacksBothSidesOnAWideEnoughCanvas) {
    openQuadrants();
    KvSetCaptureMode(0, 1);
    KvSetMessageBoxCB(turnPageAndShrink);
    // A first side kept in the working directory would raise this count.
    const auto before = filesIn(std::filesystem::current_path());
    const std::string file = out("both.png");
    EXPECT_EQ(KvCapture(0, file.c_str()), 0);
    // The callback is global to the library, so it is taken out before another test can meet it.
    KvSetMessageBoxCB(nullptr);

    const cv::Mat image = read(file);
    // The sides are 320 x 240 and 160 x 120, so the canvas takes the larger width, 320, and the
    // summed height, 240 + 120 = 360.
    ASSERT_EQ(image.size(), cv::Size(320, 360));
    EXPECT_TRUE(shows(image, 10, 10, kRed));         // first side, full size
    EXPECT_TRUE(shows(image, 10, 250, kRed));        // second side, half size
    // The second side starts at row 240, so its white quadrant covers x 80 to 159 and y 300 to
    // 359.
    EXPECT_TRUE(shows(image, 150, 350, kWhite));
    EXPECT_TRUE(shows(image, 200, 300, kBlack));     // neither side
    EXPECT_EQ(filesIn(std::filesystem::current_path()), before);  // no first side left behind
}

// One field of pdfinfo's answer, without its label.
std::string pdfInfo(const std::string& file, const std::string& field) {
    const std::string out = runCommand("pdfinfo " + test::quoted(std::filesystem::path(file))).out;
    // The colon belongs to the search, so a field name matches only where its label ends. A
    // missing label gives an empty answer, which then fails the comparison.
    const auto label = out.find(field + ":");
    if (label == std::string::npos) return "";
    // Skips the padding after the label; the value runs to the end of the line.
    const auto start = out.find_first_not_of(' ', label + field.size() + 1);
    return out.substr(start, out.find('\n', start) - start);
}

TEST_F(StillCaptureTest, PdfDocumentsGrowPageByPage) {
    openQuadrants();
    KvSetDPI(0, 160);  // 320 x 240 pixels at 160 dpi: 144 x 108 points
    const std::string a = out("a.pdf");
    // PDF captures return 0 even when they succeed, so the page count is the real check.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(KvCapture(0, a.c_str()), 0);
    EXPECT_EQ(pdfInfo(a, "Pages"), "3");
    EXPECT_EQ(pdfInfo(a, "Page size"), "144 x 108 pts");
    const std::string b = out("b.pdf");
    // The pages belong to the camera's running list and not to a file name: b.pdf gets the three
    // pages captured for a.pdf and its own, 4 in all.
    KvCapture(0, b.c_str());
    EXPECT_EQ(pdfInfo(b, "Pages"), "4");
    EXPECT_EQ(pdfPageFiles(), 4);  // one page file each, none shared

    // Changing the mode drops the collected pages and deletes their files.
    KvSetPDFMode(0, 1);
    EXPECT_EQ(pdfPageFiles(), 0);
    const std::string single = out("single.pdf");
    KvCapture(0, single.c_str());
    // In this mode a capture starts the document over, so the second one replaces the first page
    // and its page file.
    KvCapture(0, single.c_str());
    EXPECT_EQ(pdfInfo(single, "Pages"), "1");
    EXPECT_EQ(pdfPageFiles(), 1);

    // Shutting the library down must remove the last page file as well.
    KvUninit();
    EXPECT_EQ(pdfPageFiles(), 0);
}

TEST_F(StillCaptureTest, NamesAndPlacesThatCannotBeWritten) {
    openQuadrants();
    // No '.': JPEG under exactly that name; an unknown extension: JPEG as well.
    for (const char* name : {"capture", "capture.xyz", "capture.JPG"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(KvCapture(0, out(name).c_str()), 1);
        // %m is the format found in the contents, so the odd names do not influence it.
        EXPECT_EQ(identify(out(name), "%m"), "JPEG");
    }
    const std::string missingFolder = out("no/such/folder/x.jpg");
    EXPECT_EQ(KvCapture(0, missingFolder.c_str()), 0);
    // A regular file standing where a folder is needed, unlike the case above, where the folders
    // do not exist.
    dir_.write("plainfile", "");
    EXPECT_EQ(KvCapture(0, out("plainfile/x.png").c_str()), 0);
    KvEnableSplitCap(0, true);
    EXPECT_EQ(KvCapture(0, out("book").c_str()), 0);
    // Without an extension the suffix simply goes at the end, and the half is still written.
    EXPECT_TRUE(std::filesystem::exists(out("book_split")));
}

TEST_F(StillCaptureTest, TwoDocumentsGiveTwoFiles) {
    scenegen::SceneOptions options;
    // A fixed seed draws the same desk each time, so the two documents are always found under the
    // same conditions.
    options.seed = 3;
    options.size = {1024, 768};
    options.desk = scenegen::Desk::Wood;
    options.documentCount = 2;
    options.kinds = {scenegen::DocumentKind::TextPage, scenegen::DocumentKind::Receipt};
    const scenegen::Scene scene = scenegen::renderScene(options);
    // Checked first, so that a wrong count further down points to the capture and not to the drawn
    // scene.
    ASSERT_EQ(scene.documents.size(), 2u);
    const auto picture = dir_ / "desk.png";
    cv::imwrite(picture.string(), scene.image);

    CameraDeclaration camera;
    camera.formats = "YUY2 1024x768";
    camera.source = "image:" + picture.string();
    openCamera(camera);
    KvEnableAutoRotate(0, true);
    const std::string file = out("doc.jpg");
    // Here the return value is the number of documents written. The first takes the given name and
    // the next gets _1 before the extension.
    EXPECT_EQ(KvCapture(0, file.c_str()), 2);
    const cv::Mat first = read(file);
    const cv::Mat second = read(out("doc_1.jpg"));
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // Each is a page cut out, far smaller than the desk.
    EXPECT_LT(first.total(), scene.image.total() / 2);
    EXPECT_LT(second.total(), scene.image.total() / 2);
    // Neither dpi nor quality was set, so these are the defaults, 96 and 90.
    EXPECT_EQ(identify(out("doc_1.jpg"), "%x %Q"), "96 90");
}

TEST_F(StillCaptureTest, InterpolatingCameraCapturesAtItsTopSize) {
    // The camera streams its second size; captures are scaled back up to the first.
    std::filesystem::create_directories(config_);
    // The setting has to be in place before the camera opens, because it decides which size is
    // streamed.
    dir_.write("config/conf.ini", "[InterpolationModels]\nModel2=1234,abcd\n");
    CameraDeclaration camera;
    camera.formats = "YUY2 3648x2736 2592x1944";
    camera.source = "image:" + quadrants("quadrants.ppm");
    openCamera(camera);
    int width = 0;
    int height = 0;
    KvGetBuffer(0, &width, &height);
    // Proves that the smaller size is streaming; otherwise a file of 3648 x 2736 would say nothing
    // about scaling up.
    ASSERT_EQ(width, 2592);
    const std::string file = out("top.jpg");
    ASSERT_EQ(KvCapture(0, file.c_str()), 1) << KvGetLastError();
    EXPECT_EQ(identify(file, "%w %h"), "3648 2736");
}

TEST_F(StillCaptureTest, StillPinWritesOnlyTheSizesItKnows) {
    CameraDeclaration camera;
    camera.source = "image:" + quadrants("quadrants.ppm");
    camera.still = "1600x1200";
    openCamera(camera);
    const std::string file = out("still.jpg");
    // The call does not wait for the picture, so the file turns up some time later.
    KvStillCapture(0, file.c_str());
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(file); }));
    // A file can exist before it is completely written, so this polls until the reader sees the
    // whole answer: size, default dpi and default quality.
    ASSERT_TRUE(waitUntil([&] { return identify(file, "%w %h %x %Q") == "1600 1200 96 90"; }));
}

}  // namespace
}  // namespace kv::test
