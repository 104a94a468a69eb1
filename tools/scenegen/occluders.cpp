/*
 * Plans a hand, a pen or both as a list of simple shapes, then draws that list twice for different
 * purposes. planOccluders places them by the documents' corners, or anywhere in the middle of the
 * frame when there are none. castShadows draws the shapes, displaced by their height, into the
 * lighting's contact mask, and drawOccluders paints them into the picture; both go through
 * drawShape. The list's order matters, as later shapes cover earlier ones. Lighting::apply()
 * darkens the whole picture it is given, so running it after drawOccluders would shade the hand
 * and pen as well.
 */
#include "occluders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>
#include <span>

namespace kv::scenegen {
namespace {

using Form = OccluderShape::Form;

// OpenCV's limit for a line's thickness.
constexpr int kMaxThickness = 32767;

// Blue, green, red, the channel order of the picture they are drawn into.
const std::array<cv::Vec3b, 6> kSkins{{
    {150, 180, 228},
    {125, 155, 205},
    {95, 125, 175},
    {62, 88, 132},
    {172, 196, 236},
    {110, 140, 190},
}};
const std::array<cv::Vec3b, 6> kPens{{
    {160, 60, 20},
    {30, 30, 30},
    {40, 40, 190},
    {190, 190, 190},
    {40, 200, 230},
    {60, 140, 40},
}};
const std::array<cv::Vec3b, 5> kSleeves{{
    {40, 40, 40},
    {140, 90, 50},
    {200, 200, 200},
    {60, 60, 140},
    {90, 120, 90},
}};

// A vector of no length gives (1, 0) instead of a division by zero, so callers get a usable
// direction even from an edge whose ends coincide.
cv::Point2d unit(const cv::Point2d& v) {
    const double n = cv::norm(v);
    return n > 0 ? v / n : cv::Point2d(1, 0);
}

cv::Point2d turned(const cv::Point2d& v, double radians) {
    return {v.x * std::cos(radians) - v.y * std::sin(radians),
            v.x * std::sin(radians) + v.y * std::cos(radians)};
}

// One factor for all three channels changes the brightness and keeps the hue.
cv::Scalar jittered(const cv::Vec3b& base, Random& random) {
    const double k = random.uniform(0.92, 1.08);
    return cv::Scalar(base) * k;
}

OccluderShape capsule(cv::Point2d a, cv::Point2d b, double width, cv::Scalar colour,
                      double height) {
    return {Form::Capsule, a, b, {}, width, colour, height};
}

// A hand holding the page at an edge, coming in from outside it.
void addHand(Occluders& out, const std::vector<Placement>& documents, cv::Size frame, double ppm,
             Random& random) {
    cv::Point2d grip, outward, along;
    if (!documents.empty()) {
        const Placement& page = documents[static_cast<std::size_t>(
            random.integer(0, static_cast<int>(documents.size()) - 1))];
        cv::Point2d centroid(0, 0);
        for (const auto& c : page.corners) centroid += c * 0.25;
        // Hands come from the side of the frame nearest the edge.
        std::array<double, 4> weights;
        for (std::size_t i = 0; i < 4; ++i) {
            const cv::Point2d mid = (page.corners[i] + page.corners[(i + 1) % 4]) * 0.5;
            const double toBorder =
                std::min({mid.x, mid.y, frame.width - mid.x, frame.height - mid.y});
            // The added twentieth of the short side keeps the weight finite at the border. In a
            // 1920 x 1080 frame that is 54: an edge at the border weighs 1/54 and one 500 pixels
            // away 1/554, about ten times less. Edges outside the frame count as distance 0.
            weights[i] = 1 / (std::max(toBorder, 0.0) + 0.05 * std::min(frame.width, frame.height));
        }
        const auto edge = static_cast<std::size_t>(random.weighted(weights));
        const cv::Point2d a = page.corners[edge], b = page.corners[(edge + 1) % 4];
        grip = a + (b - a) * random.uniform(0.25, 0.75);
        along = unit(b - a);
        outward = cv::Point2d(-along.y, along.x);
        // The perpendicular may point either way; this turns it away from the middle of the page.
        if (outward.dot(grip - centroid) < 0) outward = -outward;
    } else {
        grip = {random.uniform(0.2, 0.8) * frame.width, random.uniform(0.2, 0.8) * frame.height};
        outward = turned({1, 0}, random.uniform(0, 2 * std::numbers::pi));
        along = {-outward.y, outward.x};
    }

    const cv::Scalar skin = jittered(random.pick(std::span<const cv::Vec3b>(kSkins)), random);
    const cv::Scalar sleeve =
        random.chance(0.6) ? jittered(random.pick(std::span<const cv::Vec3b>(kSleeves)), random)
                           : skin;
    const double palmAlong = random.uniform(38, 48) * ppm,
                 palmAcross = random.uniform(30, 38) * ppm;
    // palmAlong is half the palm's length, so the palm's near end stays 5 to 20 mm outside the
    // edge.
    const cv::Point2d palm = grip + outward * (palmAlong + random.uniform(5, 20) * ppm) +
                             along * random.uniform(-12, 12) * ppm;
    const double diagonal = std::hypot(frame.width, frame.height);
    // A frame's diagonal is long enough for the arm to run out of the picture from a palm anywhere
    // in it.
    const cv::Point2d armEnd = palm + turned(outward, random.uniform(-0.4, 0.4)) * diagonal;
    out.shapes.push_back(capsule(palm, armEnd, random.uniform(60, 80) * ppm, sleeve, 60));
    const double palmAngle = std::atan2(outward.y, outward.x) * 180 / std::numbers::pi;
    // For an ellipse, b holds the two half axes rather than a point, and width holds the angle in
    // degrees. drawShape reads them that way.
    out.shapes.push_back({Form::Ellipse, palm, {palmAlong, palmAcross}, {}, palmAngle, skin, 40});

    // Fingers curled under the page: visible between the palm and the edge.
    const double finger = random.uniform(14, 18) * ppm;
    for (int k = -1; k <= 1; ++k) {
        const cv::Point2d shift = along * (k * finger * 1.05);
        out.shapes.push_back(capsule(palm + shift,
                                     grip + shift + outward * random.uniform(1, 3) * ppm, finger,
                                     skin * random.uniform(0.9, 1.0), 15));
    }
    // The thumb on the page.
    const cv::Point2d in = turned(-outward, random.uniform(-0.5, 0.5));
    const cv::Point2d tip = grip + in * random.uniform(6, 18) * ppm;
    const cv::Point2d base = grip - in * random.uniform(15, 25) * ppm;
    const double thumb = random.uniform(16, 21) * ppm;
    out.shapes.push_back(capsule(base, tip, thumb, skin, 20));
    const cv::Point2d nail = tip - in * thumb * 0.3;
    // Mixes the skin with a pale tone: (150, 180, 228) becomes about (180, 198, 240).
    out.shapes.push_back({Form::Ellipse,
                          nail,
                          {thumb * 0.28, thumb * 0.22},
                          {},
                          std::atan2(in.y, in.x) * 180 / std::numbers::pi,
                          skin * 0.6 + cv::Scalar(200, 200, 230) * 0.45,
                          21});
}

// A pen across an edge of a page, or on it.
void addPen(Occluders& out, const std::vector<Placement>& documents, cv::Size frame, double ppm,
            Random& random) {
    cv::Point2d centre;
    if (!documents.empty()) {
        const Placement& page = documents[static_cast<std::size_t>(
            random.integer(0, static_cast<int>(documents.size()) - 1))];
        const auto edge = static_cast<std::size_t>(random.integer(0, 3));
        const cv::Point2d a = page.corners[edge], b = page.corners[(edge + 1) % 4];
        centre = a + (b - a) * random.uniform(0.2, 0.8);
        // In four cases out of ten the point moves 20 to 80 % of the way to the page's middle;
        // otherwise it stays on the edge.
        if (random.chance(0.4)) {
            cv::Point2d centroid(0, 0);
            for (const auto& c : page.corners) centroid += c * 0.25;
            centre += (centroid - centre) * random.uniform(0.2, 0.8);
        }
    } else {
        centre = {random.uniform(0.2, 0.8) * frame.width, random.uniform(0.2, 0.8) * frame.height};
    }
    const cv::Point2d axis = turned({1, 0}, random.uniform(0, 2 * std::numbers::pi));
    const double length = random.uniform(130, 150) * ppm, width = random.uniform(8, 11) * ppm;
    // At most 35 % of the length, less than the half on either side of the middle, so the pen
    // still passes over the chosen point.
    const cv::Point2d shift = axis * (length * random.uniform(-0.35, 0.35));
    const cv::Point2d back = centre + shift - axis * (length / 2);
    const cv::Point2d front = centre + shift + axis * (length / 2);
    const cv::Scalar body = jittered(random.pick(std::span<const cv::Vec3b>(kPens)), random);
    const cv::Scalar metal(175, 175, 180);
    out.shapes.push_back(capsule(back, front, width, body, 5));
    const cv::Point2d side(-axis.y, axis.x);
    out.shapes.push_back({Form::Triangle, front + side * (width * 0.45),
                          front - side * (width * 0.45), front + axis * (width * 1.6), 0, metal,
                          5});
    // The clip runs beside the body, from one to five pen widths from the back end, and stands a
    // little higher.
    out.shapes.push_back(capsule(back + axis * width + side * (width * 0.55),
                                 back + axis * (width * 5) + side * (width * 0.55), width * 0.25,
                                 metal, 8));
}

// Takes shapes and offset in frame pixels and scales them to the image. Points are passed in
// sixteenths of a pixel to keep fine positions at low resolution: 10.5 at scale 0.25 becomes 42,
// which is 2.625 pixels. grow widens the full width, or shrinks it when negative; a triangle
// ignores it.
void drawShape(cv::Mat& image, const OccluderShape& shape, const cv::Scalar& colour, double scale,
               double grow, const cv::Point2d& offset) {
    constexpr int kShift = 4;
    const double k = scale * (1 << kShift);
    auto fixed = [&](const cv::Point2d& p) { return cv::Point((p + offset) * k); };
    switch (shape.form) {
        case Form::Capsule:
            cv::line(image, fixed(shape.a), fixed(shape.b), colour,
                     std::clamp(static_cast<int>((shape.width + grow) * scale), 1, kMaxThickness),
                     cv::LINE_AA, kShift);
            break;
        case Form::Ellipse:
            cv::ellipse(image, fixed(shape.a),
                        cv::Size(std::max(1, static_cast<int>((shape.b.x + grow / 2) * k)),
                                 std::max(1, static_cast<int>((shape.b.y + grow / 2) * k))),
                        shape.width, 0, 360, colour, cv::FILLED, cv::LINE_AA, kShift);
            break;
        case Form::Triangle: {
            const std::array<cv::Point, 3> points{fixed(shape.a), fixed(shape.b), fixed(shape.c)};
            cv::fillConvexPoly(image, points.data(), 3, colour, cv::LINE_AA, kShift);
            break;
        }
    }
}

}  // namespace

Occluders planOccluders(const std::vector<Placement>& documents, cv::Size frame, double pxPerMm,
                        Random& random) {
    Occluders out;
    const int which = random.weighted(std::array<double, 3>{0.5, 0.3, 0.2});  // hand, pen, both
    // 0 is the hand, 1 the pen and 2 both. The hand is added first, so the pen is drawn over it.
    if (which != 1) addHand(out, documents, frame, pxPerMm, random);
    if (which != 0) addPen(out, documents, frame, pxPerMm, random);
    return out;
}

void castShadows(const Occluders& occluders, double pxPerMm, Lighting& lighting, Random& random) {
    if (occluders.shapes.empty()) return;
    // Without this, apply() would return early when no other light was added, and the shadows
    // would be lost.
    lighting.markActive();
    // The light comes from above and a little to one side: higher things cast longer shadows.
    const cv::Point2d slope = turned({0, 1}, random.uniform(-0.8, 0.8)) * random.uniform(0.08, 0.2);
    const double darkness = 255 * random.uniform(0.3, 0.5);
    for (const OccluderShape& shape : occluders.shapes) {
        const cv::Point2d offset = slope * (shape.height * pxPerMm);
        // Drawn with one value that replaces what is there, so overlapping parts of a hand do not
        // add up to a darker patch.
        drawShape(lighting.contactShadow(), shape, cv::Scalar(darkness), lighting.scale(), 0,
                  offset);
    }
}

void drawOccluders(const Occluders& occluders, cv::Mat& bgr) {
    // Each shape twice: a darker rim, then a lighter body, for some roundness.
    for (const OccluderShape& shape : occluders.shapes) {
        drawShape(bgr, shape, shape.colour * 0.78, 1.0, 0, {0, 0});
        // A capsule's body keeps 70 % of its width. An ellipse loses a quarter of its smaller half
        // axis on each side: 160 x 120 gives an inset of -60 and a body of 130 x 90. A triangle
        // gets no second pass and stays in the darker colour.
        const double inset = shape.form == Form::Capsule ? -0.3 * shape.width
                                                         : -0.5 * std::min(shape.b.x, shape.b.y);
        if (shape.form != Form::Triangle) drawShape(bgr, shape, shape.colour, 1.0, inset, {0, 0});
    }
}

}  // namespace kv::scenegen
