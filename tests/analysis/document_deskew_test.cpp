// Crop and deskew: the aspect ratio of a page seen through a tilted pinhole camera, and an
// upright crop of a rendered page.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>
#include <string>

#include "analysis/document_deskew.h"
#include "analysis/document_finder.h"

namespace kv::analysis {
namespace {

constexpr double kDegree = std::numbers::pi / 180;
const cv::Size kFrame(1280, 960);

// A camera at height `distance` above the desk, looking down with the given tilts; desk
// coordinates in millimetres around the point under the camera.
cv::Matx33d deskToPicture(double tiltXDegrees, double tiltYDegrees, double focal) {
    const double ax = tiltXDegrees * kDegree, ay = tiltYDegrees * kDegree;
    const cv::Matx33d rx(1, 0, 0, 0, std::cos(ax), -std::sin(ax), 0, std::sin(ax), std::cos(ax));
    const cv::Matx33d ry(std::cos(ay), 0, std::sin(ay), 0, 1, 0, -std::sin(ay), 0, std::cos(ay));
    // The optical axis meets the picture at its middle pixel position, (639.5, 479.5).
    const cv::Matx33d k(focal, 0, (kFrame.width - 1) / 2.0, 0, focal, (kFrame.height - 1) / 2.0, 0,
                        0, 1);
    const double distance = 400;  // mm; the desk plane z = distance in camera coordinates
    // Turns a desk point (x, y, 1) into the camera-space point (x, y, 400), so one 3x3 matrix can
    // carry the desk plane to the picture.
    const cv::Matx33d place(1, 0, 0, 0, 1, 0, 0, 0, distance);
    // Applied from right to left: place the desk, tilt about x, tilt about y, project. Without
    // tilt the scale is focal / 400, so a focal length of 1100 shows 2.75 pixels per millimetre
    // and 800 shows 2.
    return k * ry * rx * place;
}

// Picture corners of a w by hgt millimetre sheet, turned about its own middle and then moved to
// `centre` on the desk. They run top left, top right, bottom right, bottom left as seen before the
// turn; callers pair them with page corners by index.
Quad project(const cv::Matx33d& h, double w, double hgt, double turnDegrees, cv::Point2d centre) {
    const double c = std::cos(turnDegrees * kDegree), s = std::sin(turnDegrees * kDegree);
    std::array<cv::Point2f, 4> corners;
    const cv::Point2d local[4] = {
        {-w / 2, -hgt / 2}, {w / 2, -hgt / 2}, {w / 2, hgt / 2}, {-w / 2, hgt / 2}};
    for (int i = 0; i < 4; ++i) {
        const cv::Point2d d(centre.x + c * local[i].x - s * local[i].y,
                            centre.y + s * local[i].x + c * local[i].y);
        const cv::Vec3d p = h * cv::Vec3d(d.x, d.y, 1);
        // The perspective divide. It needs p[2] above zero, that is, a corner in front of the
        // camera.
        corners[static_cast<std::size_t>(i)] =
            cv::Point2f(static_cast<float>(p[0] / p[2]), static_cast<float>(p[1] / p[2]));
    }
    return Quad{corners};
}

struct TiltCase {
    std::string name;
    double tiltX, tiltY, turn;
    cv::Point2d centre;
};

class AspectRatio : public testing::TestWithParam<TiltCase> {};

TEST_P(AspectRatio, OfAnA4PageWithinHalfAPercent) {
    const auto& c = GetParam();
    const Quad q = project(deskToPicture(c.tiltX, c.tiltY, 1100), 210, 297, c.turn, c.centre);
    // The estimate gets the outline and the frame's size, but not the focal length of 1100 used to
    // make the outline.
    const double aspect = estimateAspectRatio(q, kFrame);
    EXPECT_NEAR(aspect, 210.0 / 297.0, 0.005 * 210.0 / 297.0);
}

const TiltCase kTilts[] = {
    {"straight_down", 0, 0, 0, {0, 0}},
    {"straight_down_turned", 0, 0, 17, {30, -20}},
    {"tilted_forwards", 6, 0, 0, {0, 0}},
    {"tilted_sideways_off_centre", 0, -7, 5, {60, 40}},
    {"tilted_both_ways_turned", 8, 6, -25, {-40, 30}},
    {"strong_tilt", 15, -10, 40, {20, 10}},
};

INSTANTIATE_TEST_SUITE_P(Deskew, AspectRatio, testing::ValuesIn(kTilts),
                         [](const auto& info) { return info.param.name; });

TEST(Deskew, DegenerateOutlinesGiveNothing) {
    const cv::Mat picture(100, 100, CV_8UC3, cv::Scalar::all(128));
    // All four corners have y = 10, so the outline has no area. The crop must then be empty and
    // the ratio 0.
    const Quad line{
        {cv::Point2f(10, 10), cv::Point2f(50, 10), cv::Point2f(90, 10), cv::Point2f(30, 10)}};
    EXPECT_TRUE(cropDocument(picture, line).empty());
    EXPECT_EQ(estimateAspectRatio(line, picture.size()), 0);
    const Quad tiny{
        {cv::Point2f(10, 10), cv::Point2f(11, 10), cv::Point2f(11, 11), cv::Point2f(10, 11)}};
    EXPECT_TRUE(cropDocument(picture, tiny).empty());
    EXPECT_TRUE(cropDocument(cv::Mat(), Quad{{cv::Point2f(0, 0), cv::Point2f(50, 0),
                                              cv::Point2f(50, 50), cv::Point2f(0, 50)}})
                    .empty());
}

// A white A4 page with a thick black rule across it, seen by a tilted camera over a dark desk.
struct RenderedPage {
    cv::Mat picture;
    double ruleFromTop;  // share of the page's height
};

RenderedPage renderPage(double tiltX, double tiltY, double turn) {
    // The page is drawn at 840 x 1188 pixels, about twice the scale at which the camera sees it
    // with a focal length of 800.
    const double pxPerMm = 4;
    cv::Mat page(static_cast<int>(297 * pxPerMm), static_cast<int>(210 * pxPerMm), CV_8UC3,
                 cv::Scalar(240, 242, 245));
    const int ruleY = page.rows / 3;
    // The rule runs from a tenth to nine tenths of the width, so the columns at one fifth and four
    // fifths, where ruleRow looks, both cross it.
    cv::rectangle(page, cv::Rect(page.cols / 10, ruleY - 4, page.cols * 8 / 10, 8),
                  cv::Scalar(20, 20, 20), cv::FILLED);
    const cv::Matx33d h = deskToPicture(tiltX, tiltY, 800);
    const Quad q = project(h, 210, 297, turn, {10, -5});
    const std::array<cv::Point2f, 4> source{
        cv::Point2f(0, 0), cv::Point2f(static_cast<float>(page.cols), 0),
        cv::Point2f(static_cast<float>(page.cols), static_cast<float>(page.rows)),
        cv::Point2f(0, static_cast<float>(page.rows))};
    const cv::Mat m = cv::getPerspectiveTransform(source.data(), q.corners.data());
    cv::Mat picture(kFrame, CV_8UC3, cv::Scalar(60, 70, 80));
    cv::warpPerspective(page, picture, m, kFrame, cv::INTER_AREA, cv::BORDER_TRANSPARENT);
    return {picture, static_cast<double>(ruleY) / page.rows};
}

// Row of the rule's middle in a column of the crop, looked for in the page's second fifth.
double ruleRow(const cv::Mat& crop, int x) {
    double sum = 0, weight = 0;
    for (int y = crop.rows / 5; y < crop.rows * 2 / 5; ++y) {
        // Weighs each row by how far its green value is below 200: paper at 242 counts nothing,
        // the rule at 20 counts 180. Two equally dark rows, 100 and 101, give 100.5, so the result
        // is finer than a pixel.
        const double dark = std::max(0.0, 200.0 - crop.at<cv::Vec3b>(y, x)[1]);
        sum += dark * y;
        weight += dark;
    }
    // No dark pixel in the searched rows gives -1, which cannot be a row.
    return weight > 0 ? sum / weight : -1;
}

TEST(Deskew, UprightCropOfADetectedPageIsLevelAndA4) {
    for (const auto& [tx, ty, turn] : {std::tuple{3.0, -2.0, 8.0}, std::tuple{-4.0, 3.0, -21.0}}) {
        const RenderedPage r = renderPage(tx, ty, turn);
        const auto found = findDocuments(r.picture, 128);
        ASSERT_EQ(found.size(), 1u);
        const cv::Mat crop = cropDocument(r.picture, found[0]);
        ASSERT_FALSE(crop.empty());
        EXPECT_NEAR(static_cast<double>(crop.cols) / crop.rows, 210.0 / 297.0,
                    0.01 * 210.0 / 297.0);
        const double left = ruleRow(crop, crop.cols / 5), right = ruleRow(crop, crop.cols * 4 / 5);
        // The two columns are three fifths of the width apart. In a crop 420 wide that is 252
        // columns, where 0.3 degrees is a difference of about 1.3 rows.
        const double angle = std::atan2(right - left, crop.cols * 3.0 / 5) / kDegree;
        EXPECT_LT(std::abs(angle), 0.3) << "turn " << turn;
        // Also catches a missing rule: -1 at both ends would pass as level, but lies far from a
        // third of the height.
        EXPECT_NEAR((left + right) / 2 / crop.rows, r.ruleFromTop, 0.01);
    }
}

// The crop against one exact perspective warp of the same outline, on a fine seeded texture where
// a shift of a fraction of a pixel shows.
struct WarpCase {
    std::string name;
    double tiltX, tiltY, turn;
    cv::Point2d centre;
    double pageMm;  // the page's longer side
    int channels;
};

class CropMatchesPerspectiveWarp : public testing::TestWithParam<WarpCase> {};

TEST_P(CropMatchesPerspectiveWarp, WithinAGreyLevel) {
    const auto& c = GetParam();
    cv::Mat noise(kFrame, CV_8UC(c.channels));
    cv::RNG(42).fill(noise, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::Mat picture;
    // The blur ties neighbouring pixels together, so small interpolation differences stay small
    // while a shift of the texture still shows.
    cv::GaussianBlur(noise, picture, cv::Size(), 1.2);
    // The width follows from the longer side at A4 proportions: 297 gives 210, and 12 gives about
    // 8.5 millimetres, roughly 17 x 24 pixels at this focal length.
    const Quad q = project(deskToPicture(c.tiltX, c.tiltY, 800), c.pageMm * 210 / 297, c.pageMm,
                           c.turn, c.centre);
    const cv::Mat crop = cropDocument(picture, q);
    ASSERT_FALSE(crop.empty());
    ASSERT_EQ(crop.type(), CV_8UC3);

    cv::Mat colour = picture;
    // The crop has three channels even for a grey picture, so the reference is warped from a
    // three-channel copy; absdiff needs matching types.
    if (c.channels == 1) cv::cvtColor(picture, colour, cv::COLOR_GRAY2BGR);
    // The outline's corners go to 0 and to cols or rows, not to cols - 1. Using the last pixel's
    // index would stretch the reference slightly against the crop.
    const std::array<cv::Point2f, 4> target{
        cv::Point2f(0, 0), cv::Point2f(static_cast<float>(crop.cols), 0),
        cv::Point2f(static_cast<float>(crop.cols), static_cast<float>(crop.rows)),
        cv::Point2f(0, static_cast<float>(crop.rows))};
    cv::Mat exact;
    cv::warpPerspective(colour, exact, cv::getPerspectiveTransform(q.corners.data(), target.data()),
                        crop.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
    cv::Mat diff;
    cv::absdiff(crop, exact, diff);
    // reshape(1) puts all channels into one, so the mean covers them together. The mean alone
    // could hide a small misplaced patch, hence the limit on the worst pixel as well.
    EXPECT_LT(cv::mean(diff.reshape(1))[0], 0.5);
    // Every pixel, white outside the picture included, is close.
    double worst = 0;
    cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
    EXPECT_LT(worst, 24);
}

const WarpCase kWarps[] = {
    {"seen_straight_on", 0, 0, 0, {0, 0}, 297, 3},
    {"turned", 0, 0, 23, {10, 5}, 297, 3},
    {"strong_perspective", 18, -12, 35, {20, 10}, 297, 3},
    {"smaller_than_a_tile", 5, 3, 10, {0, 0}, 12, 3},
    {"corner_outside_the_picture", 10, 0, 30, {120, 0}, 330, 3},
    {"grey_picture", 6, -4, -15, {-10, 20}, 297, 1},
};

INSTANTIATE_TEST_SUITE_P(Deskew, CropMatchesPerspectiveWarp, testing::ValuesIn(kWarps),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kv::analysis
