// The desk test, which stops counting once the answer is settled, against the whole count.
#include <gtest/gtest.h>

#include <array>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "analysis/document_checks.h"

namespace kv::analysis {
namespace {

TEST(DocumentChecks, DeskInsideStoppingEarlyAgreesWithTheWholeGrid) {
    // texturedInside asks the same of its mask as deskInside (under half of the grid set), over
    // every point of the grid.
    cv::RNG rng(3);
    const cv::Size frame(120, 80);
    int mostlyDesk = 0;
    for (int round = 0; round < 2000; ++round) {
        // Noise set in about as many points as not, or a straight edge across the frame, whose
        // long runs of set and unset points settle the answer early.
        cv::Mat mask;
        if (round % 2 == 0) {
            cv::Mat noise(frame, CV_8UC1);
            rng.fill(noise, cv::RNG::UNIFORM, 0, 100);
            mask = noise < rng.uniform(20, 80);
        } else {
            mask = cv::Mat::zeros(frame, CV_8UC1);
            const cv::Point a(rng.uniform(-20, 140), -1), b(rng.uniform(-20, 140), frame.height);
            const std::vector<cv::Point> half{a, b, {frame.width, frame.height}, {frame.width, -1}};
            cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{half}, cv::Scalar(255));
        }
        // Corners in the frame and past it, so that parts of the grid fall outside.
        std::array<cv::Point2f, 4> corners;
        for (auto& c : corners)
            c = cv::Point2f(rng.uniform(-60.0f, 180.0f), rng.uniform(-40.0f, 120.0f));
        const Quad quad = orderCorners(corners);
        const bool expected = texturedInside(quad, mask);
        EXPECT_EQ(deskInside(quad, mask), expected) << "round " << round;
        mostlyDesk += expected ? 1 : 0;
    }
    // Both answers were asked for often.
    EXPECT_GT(mostlyDesk, 400);
    EXPECT_LT(mostlyDesk, 1600);
    // The frame's own outline, its grid walked column by column, with the columns on one side of
    // a cut set: the last points seen settle shares of a half.
    const Quad whole = orderCorners(std::array<cv::Point2f, 4>{
        cv::Point2f(0, 0), cv::Point2f(120, 0), cv::Point2f(120, 80), cv::Point2f(0, 80)});
    for (int cut = 0; cut <= frame.width; cut += 10) {
        for (const bool leftSet : {true, false}) {
            cv::Mat mask = cv::Mat::zeros(frame, CV_8UC1);
            mask(leftSet ? cv::Rect(0, 0, cut, frame.height)
                         : cv::Rect(cut, 0, frame.width - cut, frame.height))
                .setTo(255);
            EXPECT_EQ(deskInside(whole, mask), texturedInside(whole, mask)) << "cut " << cut;
        }
    }
}

}  // namespace
}  // namespace kv::analysis
