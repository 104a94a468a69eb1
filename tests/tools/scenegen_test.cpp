/*
 * Checks the synthetic scene generator by rendering small frames and comparing the picture with
 * the truth returned beside it. Tests set up SceneOptions, by hand or through sceneSet and
 * demoSequence, pass them to renderScene and then look at pixels, corners or CSV rows. Corner
 * order ties much of this together: outward directions, side ratios and CSV columns all depend on
 * it, and one test holds it against the detector's own ordering. Randomness comes from seeds in
 * the options, so a failing case can be repeated, and loops over seeds widen the cover without
 * making results vary between runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <set>
#include <sstream>
#include <string>

#include "analysis/quad.h"
#include "tools/scenegen/scene.h"
#include "tools/scenegen/truth_file.h"

namespace kv::scenegen {
namespace {

const cv::Size kSmall{640, 360};

// Switches on the six effects together with three documents. cutByFrame, the desk and the separate
// desk and layout seeds keep their defaults, so a test that depends on one of those must set it
// itself.
SceneOptions everything(std::uint64_t seed) {
    SceneOptions options;
    options.seed = seed;
    options.size = kSmall;
    options.documentCount = 3;
    options.shadows = options.lightGradient = options.noise = options.blur = options.jpeg =
        options.occlusion = true;
    return options;
}

// Size and type are compared first because cv::norm raises an error on mats that don't match. A
// zero infinity norm means the largest difference in any channel is zero, so not even one grey
// level of drift passes.
bool identical(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(SceneGenerator, SameOptionsGiveTheSamePixelsAndTruth) {
    const Scene a = renderScene(everything(11));
    const Scene b = renderScene(everything(11));
    ASSERT_EQ(a.image.size(), kSmall);
    ASSERT_EQ(a.image.type(), CV_8UC3);
    EXPECT_TRUE(identical(a.image, b.image));
    ASSERT_EQ(a.documents.size(), b.documents.size());
    for (std::size_t i = 0; i < a.documents.size(); ++i) {
        EXPECT_EQ(a.documents[i].kind, b.documents[i].kind);
        EXPECT_EQ(a.documents[i].quad.corners, b.documents[i].quad.corners);
    }
}

TEST(SceneGenerator, DifferentSeedsGiveDifferentScenes) {
    EXPECT_FALSE(identical(renderScene(everything(11)).image, renderScene(everything(12)).image));
}

TEST(SceneGenerator, DeskSeedKeepsTheDeskWhileThePageChanges) {
    SceneOptions first;
    first.size = kSmall;
    first.desk = Desk::Wood;
    first.deskSeed = 5;
    first.seed = 1;
    SceneOptions second = first;
    second.seed = 2;
    // With no documents the picture is the desk alone and can be compared whole. The count is set
    // on both because second was copied earlier; seeds 1 and 2 must then make no difference while
    // deskSeed stays 5.
    first.documentCount = second.documentCount = 0;
    EXPECT_TRUE(identical(renderScene(first).image, renderScene(second).image));
}

TEST(SceneGenerator, LayoutSeedMovesTheSamePage) {
    SceneOptions options;
    options.size = kSmall;
    options.kinds = {DocumentKind::IdCard};
    // Only layoutSeed changes between the two renders, from 3 to 4, so a difference in corners
    // can't come from another option.
    options.layoutSeed = 3;
    const Scene before = renderScene(options);
    options.layoutSeed = 4;
    const Scene after = renderScene(options);
    ASSERT_EQ(before.documents.size(), 1u);
    ASSERT_EQ(after.documents.size(), 1u);
    EXPECT_NE(before.documents[0].quad.corners, after.documents[0].quad.corners);
}

// Grey level along a line across an edge, sampled between pixels.
double greyAt(const cv::Mat& grey, cv::Point2d p) {
    cv::Mat patch;
    // A one-pixel patch at a fractional centre is interpolated from its neighbours: a quarter of
    // the way from 100 to 200 reads 125. Float output keeps the fractions that the edge search
    // depends on.
    cv::getRectSubPix(grey, {1, 1}, cv::Point2f(p), patch, CV_32F);
    return patch.at<float>(0, 0);
}

struct EdgeCase {
    const char* name;
    Desk desk;
    DocumentKind kind;
};

// GoogleTest finds this overload by argument type and prints the case's name in failures instead
// of its raw bytes.
void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.name;
}

class TruthOutline : public testing::TestWithParam<EdgeCase> {};

// The paper's edge (half way between paper and desk) runs along the truth's sides, to a
// fraction of a pixel: what the detector's Jaccard figures rest on.
TEST_P(TruthOutline, PageEdgesLieOnTheTruthSides) {
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        SceneOptions options;
        options.seed = seed;
        options.size = kSmall;
        options.desk = GetParam().desk;
        options.documentCount = 2;
        options.kinds = {GetParam().kind};
        const Scene scene = renderScene(options);
        cv::Mat grey;
        cv::cvtColor(scene.image, grey, cv::COLOR_BGR2GRAY);
        ASSERT_EQ(scene.documents.size(), 2u);
        for (const TruthDocument& doc : scene.documents) {
            for (std::size_t side = 0; side < 4; ++side) {
                // The modulo closes the outline: side 3 runs from corner 3 back to corner 0.
                const cv::Point2d a(doc.quad.corners[side]), b(doc.quad.corners[(side + 1) % 4]);
                // Scaled to length one so that the offsets below are in pixels. For a top side
                // running right, along is (1, 0) and outward becomes (0, -1), which is up because
                // y grows downwards.
                const cv::Point2d along = (b - a) / cv::norm(b - a);
                // Clockwise on screen: the outside is to the left of the direction of travel.
                const cv::Point2d outward(along.y, -along.x);
                // Samples stay in the middle part of the side, away from the corners, where the
                // neighbouring side would disturb the grey levels.
                for (double t : {0.3, 0.5, 0.7}) {
                    const cv::Point2d p = a + (b - a) * t;
                    const double inside = greyAt(grey, p - outward * 4);
                    const double outside = greyAt(grey, p + outward * 4);
                    // Paper must be clearly brighter than the desk, or the half-way level would
                    // mean nothing; hence an assertion that stops the test.
                    ASSERT_GT(inside - outside, 8) << "seed " << seed << " side " << side;
                    // With 200 inside and 80 outside, the edge is where grey first drops below
                    // 140.
                    const double half = (inside + outside) / 2;
                    // Starts at the far end of the search, so an edge that is never found fails
                    // the 0.35 pixel limit rather than passing as zero.
                    double crossing = 4;
                    // Walks from paper to desk in steps of 0.05 pixel and stops at the first
                    // sample under half. Negative results put the edge inside the truth's outline,
                    // positive ones outside it.
                    for (double s = -4; s <= 4; s += 0.05) {
                        if (greyAt(grey, p + outward * s) < half) {
                            crossing = s;
                            break;
                        }
                    }
                    EXPECT_NEAR(crossing, 0.0, 0.35) << "seed " << seed << " side " << side;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Desks, TruthOutline,
    testing::Values(EdgeCase{"text_page_on_dark", Desk::Dark, DocumentKind::TextPage},
                    EdgeCase{"form_on_dark", Desk::Dark, DocumentKind::Form},
                    EdgeCase{"spread_on_dark", Desk::Dark, DocumentKind::BookSpread},
                    EdgeCase{"low_contrast_text_page", Desk::PlainLightGrey,
                             DocumentKind::TextPage},
                    EdgeCase{"low_contrast_form", Desk::PlainLightGrey, DocumentKind::Form}),
    [](const auto& info) { return std::string(info.param.name); });

// Side i joins corner i to the next one, wrapping at the last, so sides 0 and 2 are opposite each
// other, as are 1 and 3.
double sideLength(const Quad& q, std::size_t i) {
    return cv::norm(q.corners[(i + 1) % 4] - q.corners[i]);
}

struct KindCase {
    const char* name;
    DocumentKind kind;
    double minRatio, maxRatio;  // long side over short side of the flat document
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class DocumentProportions : public testing::TestWithParam<KindCase> {};

// The outline has the document's real proportions (up to the mild perspective), and the
// truth's aspect ratio follows the corner order.
TEST_P(DocumentProportions, OutlineMatchesTheRealShape) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        SceneOptions options;
        options.seed = seed;
        options.size = kSmall;
        // Seeds 1 to 6 give desks 1, 2, 3, 4, 0 and 1, so a shape is tried on each of the five.
        options.desk = static_cast<Desk>(seed % 5);
        options.kinds = {GetParam().kind};
        const Scene scene = renderScene(options);
        ASSERT_EQ(scene.documents.size(), 1u);
        const TruthDocument& doc = scene.documents[0];
        // The truth's ratio may be below one for an upright page; taking the larger of it and its
        // inverse turns 0.707 into about 1.414, so one range serves both orientations.
        const double longOverShort = std::max(doc.aspectRatio, 1 / doc.aspectRatio);
        EXPECT_GE(longOverShort, GetParam().minRatio);
        EXPECT_LE(longOverShort, GetParam().maxRatio);
        // Adding opposite sides evens out the perspective, and the halves of the two averages
        // cancel. Sides of 100 and 110 against 147 and 150 give 0.707. Were the corners to start
        // one place later, the ratio would be inverted and miss the 8% tolerance.
        const double seen = (sideLength(doc.quad, 0) + sideLength(doc.quad, 2)) /
                            (sideLength(doc.quad, 1) + sideLength(doc.quad, 3));
        EXPECT_NEAR(seen / doc.aspectRatio, 1.0, 0.08) << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DocumentProportions,
    testing::Values(KindCase{"text_page_a4_letter_a5", DocumentKind::TextPage, 1.29, 1.42},
                    KindCase{"form_a4_letter", DocumentKind::Form, 1.29, 1.42},
                    KindCase{"receipt", DocumentKind::Receipt, 1.37, 4.57},
                    KindCase{"id_card", DocumentKind::IdCard, 1.585, 1.586},
                    KindCase{"book_spread", DocumentKind::BookSpread, 1.29, 1.43}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SceneGenerator, TruthCornersAreInTheDetectorsOrder) {
    for (const SceneOptions& base : sceneSet(40, 21)) {
        SceneOptions options = base;
        options.size = kSmall;
        for (const TruthDocument& doc : renderScene(options).documents) {
            // Ordering the truth again must change nothing, the starting corner included. Exact
            // comparison works because it is the same points that are being arranged.
            const Quad ordered = analysis::orderCorners(doc.quad.corners);
            EXPECT_EQ(ordered.corners, doc.quad.corners);
            EXPECT_TRUE(analysis::isConvexQuad(doc.quad));
        }
    }
}

TEST(SceneGenerator, DocumentsLieApartAndInsideTheFrame) {
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        SceneOptions options = everything(seed);
        options.documentCount = 4;
        const Scene scene = renderScene(options);
        ASSERT_EQ(scene.documents.size(), 4u);
        for (std::size_t i = 0; i < scene.documents.size(); ++i) {
            const auto& a = scene.documents[i].quad.corners;
            for (const auto& c : a) {
                // The far edges are excluded: x may be 0 but not 640.
                EXPECT_TRUE(c.x >= 0 && c.y >= 0 && c.x < kSmall.width && c.y < kSmall.height);
            }
            // Starting at i + 1 visits each pair once, six pairs for four documents.
            for (std::size_t j = i + 1; j < scene.documents.size(); ++j) {
                const auto& b = scene.documents[j].quad.corners;
                std::vector<cv::Point2f> common;
                // The return value is the shared area. The final true also counts a page lying
                // wholly within another, which would otherwise be reported as no overlap.
                EXPECT_LE(cv::intersectConvexConvex(std::vector<cv::Point2f>(a.begin(), a.end()),
                                                    std::vector<cv::Point2f>(b.begin(), b.end()),
                                                    common, true),
                          0.0f);
            }
        }
    }
}

TEST(SceneGenerator, EmptyDeskHasNoTruth) {
    // The effects stay on, occlusion among them, so they must cope with a desk that has no
    // document.
    SceneOptions options = everything(5);
    options.documentCount = 0;
    const Scene scene = renderScene(options);
    EXPECT_EQ(scene.image.size(), kSmall);
    EXPECT_TRUE(scene.documents.empty());
}

TEST(SceneGenerator, CutPageReachesOutOfTheFrameButStaysMostlyInView) {
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        SceneOptions options;
        options.seed = seed;
        options.size = kSmall;
        options.cutByFrame = true;
        const Scene scene = renderScene(options);
        ASSERT_EQ(scene.documents.size(), 1u);
        const Quad& quad = scene.documents[0].quad;
        const bool cornerOutside = std::any_of(
            quad.corners.begin(), quad.corners.end(),
            [](auto c) { return c.x < 0 || c.y < 0 || c.x > kSmall.width || c.y > kSmall.height; });
        EXPECT_TRUE(cornerOutside) << "seed " << seed;
        // Against itself, clipping leaves a perfect match; the part in view is the larger.
        EXPECT_NEAR(analysis::jaccard(quad, quad, kSmall), 1.0, 1e-6);
        const Quad frame{{cv::Point2f(0, 0), cv::Point2f(kSmall.width, 0),
                          cv::Point2f(kSmall.width, kSmall.height), cv::Point2f(0, kSmall.height)}};
        // Clipped to the frame, the page lies within it, so the union is the frame itself and
        // jaccard is visible area over frame area. Multiplying back gives pixels: 0.25 of 640 ×
        // 360 is 57600.
        const double inView = analysis::jaccard(quad, frame, kSmall) * kSmall.area();
        // A page of 80000 pixels must show more than 40000 but fewer than 80000.
        EXPECT_GT(inView, analysis::quadArea(quad) / 2);
        EXPECT_LT(inView, analysis::quadArea(quad));
    }
}

TEST(SceneGenerator, FrameOfNoSizeGivesNoPicture) {
    SceneOptions options;
    options.size = {0, 0};
    const Scene scene = renderScene(options);
    EXPECT_TRUE(scene.image.empty());
    EXPECT_TRUE(scene.documents.empty());
}

// Frames too small for the documents: a picture of the right size, and truth only for what
// was drawn.
TEST(SceneGenerator, TinyFramesStillGiveTheirPicture) {
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(16, 9), cv::Size(3, 200)}) {
        SceneOptions options = everything(3);
        options.size = size;
        options.cutByFrame = true;
        const Scene scene = renderScene(options);
        EXPECT_EQ(scene.image.size(), size);
        EXPECT_LE(scene.documents.size(), 3u);
    }
}

TEST(SceneSet, CoversEveryDeskConditionAndCount) {
    const std::vector<SceneOptions> set = sceneSet(80, 3);
    std::set<Desk> desks;
    std::set<std::string> conditions;
    std::set<int> counts;
    bool flags[7] = {};
    for (const SceneOptions& o : set) {
        desks.insert(o.desk);
        conditions.insert(conditionName(o));
        counts.insert(o.documentCount);
        // Collected apart from conditionName, which answers one string per scene although several
        // switches can be on together. The flags add up over the whole set.
        const bool on[7] = {o.shadows, o.lightGradient, o.noise,     o.blur,
                            o.jpeg,    o.occlusion,     o.cutByFrame};
        for (int i = 0; i < 7; ++i) flags[i] = flags[i] || on[i];
    }
    EXPECT_EQ(desks.size(), 5u);
    for (const char* name :
         {"empty", "multi", "cut-by-frame", "occlusion", "shadows", "light-gradient",
          "camera-noise", "wood", "cloth", "patterned", "plain-light-grey", "dark"}) {
        EXPECT_TRUE(conditions.count(name)) << name;
    }
    // Equality, not inclusion: a scene with five documents would fail as surely as a missing
    // count.
    EXPECT_EQ(counts, (std::set<int>{0, 1, 2, 3, 4}));
    for (bool f : flags) EXPECT_TRUE(f);
}

TEST(SceneSet, SameSeedSameListOtherSeedOtherScenes) {
    const auto a = sceneSet(20, 9), b = sceneSet(20, 9), c = sceneSet(20, 10);
    ASSERT_EQ(a.size(), 20u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].seed, b[i].seed);
        EXPECT_EQ(conditionName(a[i]), conditionName(b[i]));
        // Compared place by place, so a list that was merely shifted could still pass.
        EXPECT_NE(a[i].seed, c[i].seed);
    }
}

TEST(DemoSequence, KeepsTheDeskWhilePagesMoveAndTurn) {
    const auto reel = demoSequence(8, 7, kSmall);
    ASSERT_EQ(reel.size(), 8u);
    // The desk lasts through frame 3 and changes at frame 4, while the page seed already changes
    // between frames 1 and 2. A move alone shows as a new layoutSeed under an unchanged seed.
    EXPECT_EQ(reel[0].deskSeed, reel[3].deskSeed);
    EXPECT_NE(reel[0].deskSeed, reel[4].deskSeed);
    EXPECT_EQ(reel[0].seed, reel[1].seed);  // moved
    EXPECT_NE(reel[1].seed, reel[2].seed);  // turned
    EXPECT_NE(reel[0].layoutSeed, reel[1].layoutSeed);
    for (const auto& options : reel) EXPECT_EQ(options.size, kSmall);
}

TEST(TruthFile, ListsEveryDocumentAndEveryEmptyDesk) {
    SceneOptions options;
    options.size = kSmall;
    options.documentCount = 2;
    const Scene two = renderScene(options);
    options.documentCount = 0;
    const Scene none = renderScene(options);

    std::istringstream rows(truthCsvRows("a.jpg", two) + truthCsvRows("b.jpg", none));
    std::string line;
    std::vector<std::vector<std::string>> table;
    while (std::getline(rows, line)) {
        std::vector<std::string> cells;
        std::stringstream cellStream(line);
        std::string cell;
        while (std::getline(cellStream, cell, ',')) cells.push_back(cell);
        // getline yields no last cell after a closing comma: "a,b," splits into two. The empty
        // third is added back so that the column count holds.
        if (line.back() == ',') cells.emplace_back();
        table.push_back(cells);
    }
    // Two rows for the two documents and one for the empty desk.
    ASSERT_EQ(table.size(), 3u);
    const std::string header = truthCsvHeader();
    const auto columns =
        static_cast<std::size_t>(std::count(header.begin(), header.end(), ',') + 1);
    for (const auto& row : table) EXPECT_EQ(row.size(), columns);
    EXPECT_EQ(table[0][0], "a.jpg");
    EXPECT_EQ(table[0][7], kindName(two.documents[0].kind));
    // Corner i has its x in column 8 + 2i and its y in the next, so column 15 is the y of corner
    // 3. The tolerance allows for rounding in the text.
    EXPECT_NEAR(std::stod(table[1][8]), two.documents[1].quad.corners[0].x, 1e-3);
    EXPECT_NEAR(std::stod(table[1][15]), two.documents[1].quad.corners[3].y, 1e-3);
    EXPECT_EQ(table[2][0], "b.jpg");
    EXPECT_EQ(table[2][5], "0");
    EXPECT_EQ(table[2][8], "");
}

}  // namespace
}  // namespace kv::scenegen
