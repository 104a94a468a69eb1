/*
 * Drives the mouse logic of the preview without a window: tests set up a ViewState, feed it
 * presses, moves and wheel steps, and compare the rectangles, pan and outcome that result. Hit
 * testing comes first, since its codes choose both the cursor and what a drag does. The sequence
 * table then replays whole gestures on one state, because what a move means depends on the press
 * or release before it. The last tests cover wheel zoom and turning a dragged scan frame back into
 * fractions of the video frame.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "preview/mouse_interaction.h"

namespace kv {

// Stands in kv and not in the unnamed namespace below, so that argument-dependent lookup finds it
// when gtest prints a ViewRect in a failed comparison.
std::ostream& operator<<(std::ostream& os, const ViewRect& r) {
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// expected is a hit code: 1 to 4 are the corners clockwise from the top left, 5 to 8 the left,
// top, right and bottom edges, 9 the inside and 0 a miss.
struct HitCase {
    std::string name;
    int x;
    int y;
    int expected;
};

class HitTestTest : public testing::TestWithParam<HitCase> {};

TEST_P(HitTestTest, FindsThePartUnderThePointer) {
    EXPECT_EQ(hitTest({100, 100, 200, 200}, GetParam().x, GetParam().y), GetParam().expected);
}

// An edge is hit at a distance below 5 on either side of it: with the left edge at 100, x = 96 and
// x = 104 give 5, while 95 misses and 105 already counts as inside.
INSTANTIATE_TEST_SUITE_P(
    Table, HitTestTest,
    testing::Values(
        HitCase{"inside", 150, 150, 9}, HitCase{"inside_at_tolerance", 105, 105, 9},
        HitCase{"left_edge_inside", 104, 150, 5}, HitCase{"left_edge_outside", 96, 150, 5},
        HitCase{"beyond_tolerance_left", 95, 150, 0}, HitCase{"top_left", 100, 100, 1},
        HitCase{"top_right", 200, 100, 2}, HitCase{"bottom_right", 200, 200, 3},
        HitCase{"bottom_left", 100, 200, 4}, HitCase{"top_edge", 150, 96, 6},
        HitCase{"right_edge", 204, 150, 7}, HitCase{"beyond_tolerance_right", 205, 150, 0},
        HitCase{"bottom_edge", 150, 204, 8}, HitCase{"beyond_tolerance_below", 150, 205, 0},
        // Exactly 5 above the bottom on the left column: neither edge nor corner.
        HitCase{"left_column_gap_above_the_corner", 100, 195, 0}, HitCase{"far_away", 10, 10, 0}),
    [](const auto& info) { return info.param.name; });

// Opposite corners and opposite edges share a cursor. A miss gives no value, which is different
// from naming a default cursor.
TEST(CursorTest, HitCodesMapToSizingCursors) {
    EXPECT_EQ(cursorForHit(0), std::nullopt);
    EXPECT_EQ(cursorForHit(1), CursorShape::SizeNWSE);
    EXPECT_EQ(cursorForHit(3), CursorShape::SizeNWSE);
    EXPECT_EQ(cursorForHit(2), CursorShape::SizeNESW);
    EXPECT_EQ(cursorForHit(4), CursorShape::SizeNESW);
    EXPECT_EQ(cursorForHit(5), CursorShape::SizeWE);
    EXPECT_EQ(cursorForHit(7), CursorShape::SizeWE);
    EXPECT_EQ(cursorForHit(6), CursorShape::SizeNS);
    EXPECT_EQ(cursorForHit(8), CursorShape::SizeNS);
    EXPECT_EQ(cursorForHit(9), CursorShape::SizeAll);
}

// Each kind of event is a type of its own, even where the fields are the same, because apply()
// picks the handler by type. Release and RightPress carry no position since their handlers take
// only the state.
struct Press {
    int x, y;
};
struct Move {
    int x, y;
};
struct Release {};
struct RightPress {};
// A positive delta zooms in; zero counts as zooming out, just like a negative one.
struct Wheel {
    int delta;
};
using Event = std::variant<Press, Move, Release, RightPress, Wheel>;

// selRect and the pan are read from the state after the whole sequence, the rest from the outcome
// of the last event alone. The defaults let a row leave out what should stay untouched, and the
// check still runs on it.
struct Expected {
    ViewRect selRect;
    int panX = 0;
    int panY = 0;
    std::optional<CursorShape> cursor;  // of the last event
    bool render = false;                // of the last event
    bool scanFrameMoved = false;        // of the last event
};

// mode goes into mouseMode: in the rows below, 0 pans the picture, 1 draws and edits a selection,
// 2 moves the scan frame, and 3 stands for a mode without drags. selRect and videoRect are the
// state before the first event, in the same coordinates as the pointer.
struct SequenceCase {
    std::string name;
    int mode;
    ViewRect selRect;
    ViewRect videoRect;
    std::vector<Event> events;
    Expected expected;
};

// std::visit needs the same return type for every alternative, hence the explicit MouseOutcome.
// The lambda is instantiated once per event type and keeps only the branch for that type, so a new
// alternative in Event needs a branch of its own here.
MouseOutcome apply(ViewState& state, const Event& event) {
    return std::visit(
        [&](const auto& e) -> MouseOutcome {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, Press>) return pressLeft(state, e.x, e.y);
            if constexpr (std::is_same_v<E, Move>) return moveMouse(state, e.x, e.y);
            if constexpr (std::is_same_v<E, Release>) return releaseLeft(state);
            if constexpr (std::is_same_v<E, RightPress>) return pressRight(state);
            if constexpr (std::is_same_v<E, Wheel>) return turnWheel(state, e.delta);
        },
        event);
}

class MouseSequenceTest : public testing::TestWithParam<SequenceCase> {};

// Runs a row on a fresh ViewState, so no selection, pan or half-finished drag carries over from
// another row.
TEST_P(MouseSequenceTest, EndsWhereExpected) {
    const SequenceCase& c = GetParam();
    ViewState state;
    state.mouse.mouseMode = c.mode;
    state.mouse.selRect = c.selRect;
    state.videoRect = c.videoRect;
    MouseOutcome last;
    // Each outcome replaces the one before, so cursor, render and scanFrameMoved of earlier events
    // go unchecked; their effect shows only in the final state.
    for (const Event& e : c.events) last = apply(state, e);
    EXPECT_EQ(state.mouse.selRect, c.expected.selRect);
    EXPECT_EQ(state.zoom.panX, c.expected.panX);
    EXPECT_EQ(state.zoom.panY, c.expected.panY);
    EXPECT_EQ(last.cursor, c.expected.cursor);
    EXPECT_EQ(last.render, c.expected.render);
    EXPECT_EQ(last.scanFrameMoved, c.expected.scanFrameMoved);
}

const ViewRect kVideo{0, 0, 320, 240};
// A 60 x 60 square whose centre is (70, 70). In the rows, a press there grabs the inside, (40, 70)
// and (100, 70) lie on the left and right edges, and (100, 100) is the bottom right corner.
const ViewRect kSel{40, 40, 100, 100};

// Moving keeps the size: a drag from 70 to 30 would put the left side at 0, the video stops it at
// 20, and the right side follows to 80. Resizing sorts the sides instead: the right edge pulled to
// 20, past the left at 40, gives 20 to 40. Panning adds only the step since the last move: 70 to
// 80 to 90 makes 20, where measuring both from the press would make 30. A press outside the
// selection only clears it; the next press starts a new one. In modes 2 and 3 a drag can ask for a
// render though nothing moved.
INSTANTIATE_TEST_SUITE_P(
    Table, MouseSequenceTest,
    testing::Values(SequenceCase{"selection_drawn_up_and_left_is_normalised",
                                 1,
                                 {},
                                 kVideo,
                                 {Press{100, 100}, Move{80, 70}, Move{60, 50}},
                                 {{60, 50, 100, 100}, 0, 0, std::nullopt, true}},
                    SequenceCase{"new_selection_stays_on_the_video",
                                 1,
                                 {},
                                 {20, 10, 300, 230},
                                 {Press{100, 100}, Move{0, 0}},
                                 {{20, 10, 100, 100}, 0, 0, std::nullopt, true}},
                    SequenceCase{"new_selection_dragged_past_the_right_stays_on_the_video",
                                 1,
                                 {},
                                 {20, 10, 300, 230},
                                 {Press{100, 100}, Move{350, 250}},
                                 {{100, 100, 300, 230}, 0, 0, std::nullopt, true}},
                    SequenceCase{"dragged_inside_stops_flush_with_the_video_left",
                                 1,
                                 kSel,
                                 {20, 0, 320, 240},
                                 {Press{70, 70}, Move{30, 70}},
                                 {{20, 40, 80, 100}, 0, 0, CursorShape::SizeAll, true}},
                    SequenceCase{"corner_drag_resizes",
                                 1,
                                 kSel,
                                 kVideo,
                                 {Press{100, 100}, Move{120, 130}},
                                 {{40, 40, 120, 130}, 0, 0, CursorShape::SizeNWSE, true}},
                    SequenceCase{"edge_dragged_across_the_other_edge_flips",
                                 1,
                                 kSel,
                                 kVideo,
                                 {Press{100, 70}, Move{20, 70}},
                                 {{20, 40, 40, 100}, 0, 0, CursorShape::SizeWE, true}},
                    SequenceCase{"press_outside_clears_the_selection",
                                 1,
                                 kSel,
                                 kVideo,
                                 {Press{120, 70}},
                                 {{}, 0, 0, std::nullopt, false}},
                    SequenceCase{"next_press_after_clearing_starts_a_new_one",
                                 1,
                                 kSel,
                                 kVideo,
                                 {Press{120, 70}, Release{}, Press{10, 10}, Move{30, 40}},
                                 {{10, 10, 30, 40}, 0, 0, std::nullopt, true}},
                    SequenceCase{"hover_only_sets_the_cursor",
                                 1,
                                 kSel,
                                 kVideo,
                                 {Move{40, 70}},
                                 {kSel, 0, 0, CursorShape::SizeWE, false}},
                    SequenceCase{"hover_outside_leaves_the_cursor",
                                 1,
                                 kSel,
                                 kVideo,
                                 {Move{200, 200}},
                                 {kSel, 0, 0, std::nullopt, false}},
                    SequenceCase{"moves_after_release_are_hovers",
                                 1,
                                 kSel,
                                 kVideo,
                                 {Press{70, 70}, Release{}, Move{90, 90}},
                                 {kSel, 0, 0, CursorShape::SizeAll, false}},
                    SequenceCase{"right_press_empties_the_selection",
                                 1,
                                 kSel,
                                 kVideo,
                                 {RightPress{}},
                                 {{}, 0, 0, std::nullopt, false}},
                    SequenceCase{"panning_twice_moves_picture_and_selection",
                                 0,
                                 kSel,
                                 kVideo,
                                 {Press{70, 70}, Move{80, 70}, Move{90, 70}},
                                 {{60, 40, 120, 100}, 20, 0, std::nullopt, true}},
                    SequenceCase{"hover_in_pan_mode_does_nothing",
                                 0,
                                 kSel,
                                 kVideo,
                                 {Move{70, 70}},
                                 {kSel, 0, 0, std::nullopt, false}},
                    SequenceCase{"scan_frame_dragged_inside",
                                 2,
                                 kSel,
                                 kVideo,
                                 {Press{70, 70}, Move{80, 75}},
                                 {{50, 45, 110, 105}, 0, 0, CursorShape::SizeAll, true, true}},
                    SequenceCase{"scan_frame_edges_do_not_move",
                                 2,
                                 kSel,
                                 kVideo,
                                 {Press{40, 70}, Move{20, 70}},
                                 {kSel, 0, 0, std::nullopt, true, false}},
                    SequenceCase{"scan_frame_stops_at_the_video",
                                 2,
                                 kSel,
                                 {30, 35, 320, 240},
                                 {Press{70, 70}, Move{0, 0}},
                                 {{30, 35, 90, 95}, 0, 0, CursorShape::SizeAll, true, true}},
                    SequenceCase{"scan_frame_hover_inside_shows_the_move_cursor",
                                 2,
                                 kSel,
                                 kVideo,
                                 {Move{70, 70}},
                                 {kSel, 0, 0, CursorShape::SizeAll, false}},
                    SequenceCase{"scan_frame_hover_on_an_edge_leaves_the_cursor",
                                 2,
                                 kSel,
                                 kVideo,
                                 {Move{40, 70}},
                                 {kSel, 0, 0, std::nullopt, false}},
                    SequenceCase{"other_modes_ignore_drags",
                                 3,
                                 kSel,
                                 kVideo,
                                 {Press{70, 70}, Move{90, 90}},
                                 {kSel, 0, 0, std::nullopt, true}}),
    [](const auto& info) { return info.param.name; });

// The step multiplies the rate by 1.2, and the selection grows by the same ratio about its centre:
// (1.2 - 1) x 100 / 2 = 10 on each side, so 100 to 200 becomes 90 to 210.
TEST(WheelTest, ZoomsInAndGrowsTheSelectionAboutItsCentre) {
    ViewState state;
    state.zoom.zoomRate = 1.0f;
    state.mouse.selRect = {100, 100, 200, 200};
    const MouseOutcome out = turnWheel(state, 120);
    ASSERT_TRUE(out.zoomRate.has_value());
    EXPECT_FLOAT_EQ(*out.zoomRate, 1.2f);
    EXPECT_TRUE(out.render);
    EXPECT_EQ(state.mouse.selRect, (ViewRect{90, 90, 210, 210}));
}

TEST(WheelTest, ZoomsOutWithANegativeOrZeroDelta) {
    ViewState state;
    state.zoom.zoomRate = 1.0f;
    state.mouse.selRect = {100, 100, 200, 200};
    // A delta of 0 takes the zoom-out path, which divides by the same 1.2 that zooming in
    // multiplies by.
    const MouseOutcome out = turnWheel(state, 0);
    ASSERT_TRUE(out.zoomRate.has_value());
    EXPECT_FLOAT_EQ(*out.zoomRate, 1.0f / 1.2f);
    // (1 / 1.2 - 1) x 100 / 2 = -8.33: each side moves in by 8.
    EXPECT_EQ(state.mouse.selRect, (ViewRect{108, 108, 192, 192}));
}

// At a bound, a step further out of range gives no new rate and no render, and the selection keeps
// its size; otherwise it would drift away from a picture that no longer scales.
TEST(WheelTest, DoesNothingAtTheBounds) {
    ViewState state;
    state.zoom.zoomRate = kZoomMax;
    state.mouse.selRect = {100, 100, 200, 200};
    EXPECT_FALSE(turnWheel(state, 120).zoomRate.has_value());
    EXPECT_FALSE(turnWheel(state, 120).render);
    state.zoom.zoomRate = kZoomMin;
    EXPECT_FALSE(turnWheel(state, -120).zoomRate.has_value());
    EXPECT_EQ(state.mouse.selRect, (ViewRect{100, 100, 200, 200}));
    EXPECT_EQ(state.zoom.zoomFactor, 1.0f);
}

// Runs the shown rectangle back to fractions of the frame. One shown pixel is 640 / 320 = 2 frame
// pixels, so the left side at 100 becomes 200 / 640 = 0.3125 and the right at 260 becomes 520 /
// 640 = 0.8125.
TEST(ScanFrameWriteBackTest, MovedSidesGetNewFractionsOthersKeepTheirs) {
    const ScanArea area{"A5", 0.25f, 0.25f, 0.75f, 0.75f};
    // Frame 640 x 480 shown at half size: the frame sits at (80, 60, 240, 180).
    const auto moved = draggedScanArea(area, {100, 60, 260, 180}, {0, 0, 320, 240}, 640, 480);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->name, "A5");
    EXPECT_FLOAT_EQ(moved->fractionLeft, 200.0f / 640.0f);
    EXPECT_FLOAT_EQ(moved->fractionRight, 520.0f / 640.0f);
    // Top and bottom were not dragged, so they are compared exactly: an unmoved side keeps its
    // stored fraction.
    EXPECT_EQ(moved->fractionTop, 0.25f);
    EXPECT_EQ(moved->fractionBottom, 0.75f);
}

// Two ways to get no result: a left side at -10 lies outside the video, and a 0 x 0 frame has no
// size to take fractions of, even with a rectangle inside the video.
TEST(ScanFrameWriteBackTest, FrameOutsideTheVideoChangesNothing) {
    const ScanArea area{"A5", 0.25f, 0.25f, 0.75f, 0.75f};
    EXPECT_FALSE(draggedScanArea(area, {-10, 60, 150, 180}, {0, 0, 320, 240}, 640, 480));
    EXPECT_FALSE(draggedScanArea(area, {10, 60, 150, 180}, {0, 0, 320, 240}, 0, 0));
}

TEST(ScanFrameWriteBackTest, ListTakesTheEdgesAndKeepsTheName) {
    ScanAreaList areas;
    // Loading no entries still leaves areas in the list, which the test relies on: last has to be
    // a valid index.
    areas.load({}, 0);
    const int last = areas.count() - 1;
    const char* name = areas.name(last);
    EXPECT_TRUE(areas.setEdges(last, {"ignored", 0.1f, 0.2f, 0.3f, 0.4f}));
    const auto area = areas.area(last);
    ASSERT_TRUE(area.has_value());
    EXPECT_EQ(area->name, name);
    // Compares the pointers, not the text: setEdges must leave the stored name where it is,
    // because callers may still hold the address they got from name().
    EXPECT_EQ(areas.name(last), name);  // handed-out names stay valid
    EXPECT_EQ(area->fractionLeft, 0.1f);
    EXPECT_EQ(area->fractionBottom, 0.4f);
    // count() is one past the last index, so the call is refused.
    EXPECT_FALSE(areas.setEdges(areas.count(), {}));
}

}  // namespace
}  // namespace kv
