// The parts that need no window: message bodies, stream framing, view arithmetic, panel
// placement and the scaling of live frames.
#include <QTest>
#include <cstring>
#include <string>
#include <vector>

#include "decimal.h"
#include "frame_scaler.h"
#include "image_view.h"
#include "message_builder.h"
#include "message_parser.h"
#include "message_reader.h"
#include "panel_layout.h"
#include "view_geometry.h"

using namespace sideview;

// Exercises the window-free parts directly, mostly as tables: a function ending in _data fills
// rows and its partner runs once for each row. The declarations here let Qt Test carry these types
// in table columns. Message tests build byte streams with the same builder the sender side uses
// and feed them to MessageReader in pieces, copying out what each callback sees. Geometry and
// scaling tests compare with whole pixel results worked out by hand, so a change in rounding shows
// up as a failed row.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(sideview::Rect64)

namespace {

// A literal passed here turns into a string_view by its terminating zero, so text with a zero
// inside needs an explicit length.
std::vector<uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Header and body back to back, as they travel on the stream. An empty body gives the 8 header
// bytes alone.
std::vector<uint8_t> message(uint32_t kind, std::string_view body) {
    const auto header = encodeHeader(kind, uint32_t(body.size()));
    std::vector<uint8_t> out(header.size() + body.size());
    std::copy(header.begin(), header.end(), out.begin());
    std::copy(body.begin(), body.end(), out.begin() + header.size());
    return out;
}

// A copy of what the callback saw, needed because the reader may reuse its buffer for the next
// message. A skipped body shows as kept == false with an empty body, while length still holds the
// announced size.
struct Received {
    uint32_t kind;
    uint32_t length;
    bool kept;
    std::string body;
};

std::vector<Received> readAll(const std::vector<uint8_t>& stream, size_t chunk,
                              MessageReader::PayloadFilter filter) {
    MessageReader reader(std::move(filter));
    std::vector<Received> out;
    // The last piece may be shorter: 20 bytes with a chunk of 8 arrive as 8, 8 and 4. A chunk of 0
    // would never end the loop.
    for (size_t at = 0; at < stream.size(); at += chunk) {
        size_t n = std::min(chunk, stream.size() - at);
        reader.consume(std::span(stream).subspan(at, n), [&](const MessageReader& r) {
            auto body = r.payload();
            out.push_back({r.header().kind, r.header().length, r.payloadKept(),
                           std::string(body.begin(), body.end())});
        });
    }
    return out;
}

}  // namespace

// The tests share no members, so each can be run alone and in any order.
class UnitsTest : public QObject {
    Q_OBJECT
private slots:
    void decimalPrefix_data();
    void decimalPrefix();
    void fileList_data();
    void fileList();
    void frameSize_data();
    void frameSize();
    void frameBytesIn64Bits_data();
    void frameBytesIn64Bits();
    void textStopsAtZeroAndAtTheEnd();
    void builtTextsParseBack();
    void readerSplitsAStreamAtAnyChunkSize_data();
    void readerSplitsAStreamAtAnyChunkSize();
    void readerSkipsUnwantedBodiesInSmallPieces();
    void readerReusesTheFrameBuffer();
    void readerLeavesAKeptBodyAlone();
    void fit_data();
    void fit();
    void zoomAndPan_data();
    void zoomAndPan();
    void planClipsAndMapsBack_data();
    void planClipsAndMapsBack();
    void panelPlacement_data();
    void panelPlacement();
    void frameScaling_data();
    void frameScaling();
    void zoomStopsAtItsLimitsAndComesBack();
};

void UnitsTest::decimalPrefix_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "640" << 640;
    QTest::newRow("leading_blanks") << " \t 12" << 12;
    QTest::newRow("stops_at_other_text") << "1 extra words" << 1;
    QTest::newRow("digits_then_letters") << "480px" << 480;
    QTest::newRow("plus_sign") << "+7" << 7;
    QTest::newRow("negative") << "-3" << -3;
    QTest::newRow("no_digits") << "abc" << 0;
    QTest::newRow("sign_only") << "-" << 0;
    QTest::newRow("empty") << "" << 0;
    // Numbers beyond the int range stop at its ends instead of wrapping or failing.
    QTest::newRow("saturates_high") << "99999999999999999999" << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // have type int.
    QTest::newRow("saturates_low") << "-99999999999999999999" << -2147483647 - 1;
    QTest::newRow("int_min_exactly") << "-2147483648" << -2147483647 - 1;
    // 4294967296 is 2 to the power of 32; cut to 32 bits it would read as 0, so the range has to
    // be checked before narrowing.
    QTest::newRow("wraps_in_32_bits_with_strtol") << "4294967296" << 2147483647;
}

void UnitsTest::decimalPrefix() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(parseDecimalPrefix(text.toStdString()), value);
}

void UnitsTest::fileList_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<std::vector<std::string>>("paths");
    using V = std::vector<std::string>;
    QTest::newRow("two_items") << std::string(
                                      "<imagecount>2</imagecount><image>/a.png</image>"
                                      "<image>/b.jpg</image>")
                               << V{"/a.png", "/b.jpg"};
    // The number inside the tag says 5 but two items follow, and two are returned: the tag only
    // marks where the list begins.
    QTest::newRow("count_is_not_used")
        << std::string("<imagecount>5</imagecount><image>a</image><image>b</image>") << V{"a", "b"};
    QTest::newRow("more_than_four_all_collected")
        << std::string(
               "<imagecount>5</imagecount><image>1</image><image>2</image><image>3</image>"
               "<image>4</image><image>5</image>")
        << V{"1", "2", "3", "4", "5"};
    QTest::newRow("no_imagecount_ignored")
        << std::string("<image>a</image><image>b</image>") << V{};
    QTest::newRow("empty_text") << std::string() << V{};
    // The search for items starts after the count tag, so one in front of it is lost even though
    // the text is otherwise complete.
    QTest::newRow("items_before_the_count_not_seen")
        << std::string("<image>a</image><imagecount>1</imagecount>") << V{};
    // The second item opens before "b" and runs to the next closing tag, which makes the inner
    // opening tag part of the path.
    QTest::newRow("nested_open_tag_taken_as_text")
        << std::string("<imagecount>3</imagecount><image>a</image><image>b<image>c</image>")
        << V{"a", "b<image>c"};
    // An item without its closing tag is dropped, while those completed before it stay.
    QTest::newRow("last_item_unclosed")
        << std::string("<imagecount>2</imagecount><image>a</image><image>b") << V{"a"};
    QTest::newRow("text_between_items_skipped")
        << std::string("<imagecount>2</imagecount> x <image>a</image>\n y <image>b</image> z")
        << V{"a", "b"};
    // An empty item yields an empty path rather than none, so it still takes a place in the list.
    QTest::newRow("empty_item_counts")
        << std::string("<imagecount>1</imagecount><image></image>") << V{""};
    QTest::newRow("tags_are_case_sensitive")
        << std::string("<ImageCount>1</ImageCount><image>a</image>") << V{};
    QTest::newRow("upper_case_item_not_an_item")
        << std::string("<imagecount>1</imagecount><IMAGE>a</IMAGE>") << V{};
    // Only the opening count tag is required. The "1" after it is skipped like other text between
    // items.
    QTest::newRow("count_not_closed_items_still_found")
        << std::string("<imagecount>1<image>a</image>") << V{"a"};
    QTest::newRow("utf8_path_kept_whole")
        << std::string("<imagecount>1</imagecount><image>/文档/页 1.png</image>")
        << V{"/文档/页 1.png"};
}

void UnitsTest::fileList() {
    QFETCH(std::string, text);
    QFETCH(std::vector<std::string>, paths);
    QCOMPARE(parseFileList(text), paths);
}

void UnitsTest::frameSize_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Every row starts from an announced 320 x 240.
    QTest::newRow("both") << std::string("<w>640</w><h>480</h>") << 640 << 480;
    // Without any height tag the announced 240 stays.
    QTest::newRow("width_only") << std::string("<w>640</w>") << 640 << 240;
    // The width must be complete before the height is looked at, so the valid height here is not
    // taken either.
    QTest::newRow("missing_width_close_changes_nothing")
        << std::string("<w>640<h>480</h>") << 320 << 240;
    QTest::newRow("missing_width_changes_nothing") << std::string("<h>480</h>") << 320 << 240;
    // An opened but unclosed height gives 0, unlike a missing one, which keeps 240. The result
    // then matches no frame length, as a size with a zero side is never wanted.
    QTest::newRow("missing_height_close_gives_zero") << std::string("<w>640</w><h>480") << 640 << 0;
    // The height is searched for after the width, so the one in front is passed over and 240
    // stays.
    QTest::newRow("height_before_width_not_seen")
        << std::string("<h>480</h><w>640</w>") << 640 << 240;
    QTest::newRow("non_numbers_read_as_zero") << std::string("<w>wide</w><h>x</h>") << 0 << 0;
    // The parser does not judge the numbers. Negative sizes are turned down later, when a frame's
    // length is compared with the announced size.
    QTest::newRow("negative_kept_as_read") << std::string("<w>-640</w><h>-480</h>") << -640 << -480;
    QTest::newRow("huge_saturates") << std::string("<w>99999999999</w><h>5</h>") << 2147483647 << 5;
    QTest::newRow("empty_text") << std::string() << 320 << 240;
}

void UnitsTest::frameSize() {
    QFETCH(std::string, text);
    QFETCH(int, width);
    QFETCH(int, height);
    // The second argument is the size announced so far, which supplies whatever the text leaves
    // out.
    QCOMPARE(parseFrameSize(text, FrameSize{320, 240}), (FrameSize{width, height}));
}

void UnitsTest::frameBytesIn64Bits_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<qulonglong>("length");
    QTest::addColumn<bool>("wanted");
    // 640 * 480 * 3 = 921600 bytes, three for each pixel. The next two rows are one byte off,
    // because a frame has to match exactly.
    QTest::newRow("exact") << 640 << 480 << qulonglong(640 * 480 * 3) << true;
    QTest::newRow("one_byte_short") << 640 << 480 << qulonglong(640 * 480 * 3 - 1) << false;
    QTest::newRow("one_byte_long") << 640 << 480 << qulonglong(640 * 480 * 3 + 1) << false;
    // 65536 x 21846 x 3 is 0x100020000: in 32 bits it would wrap to 131072.
    QTest::newRow("wrap_in_32_bits_is_no_match") << 65536 << 21846 << qulonglong(131072) << false;
    // Both negative make a positive product; no frame has such a size.
    QTest::newRow("negative_size") << -640 << -480 << qulonglong(640 * 480 * 3) << false;
    // Lengths agree at 0, yet an empty frame is not wanted: both sides have to be positive.
    QTest::newRow("zero_size_zero_length") << 0 << 0 << qulonglong(0) << false;
    // The product is about 1.4e19, beyond a signed 64-bit integer, so the sides must be bounded
    // before it can be trusted.
    QTest::newRow("saturated_size") << 2147483647 << 2147483647 << qulonglong(0) << false;
    // 8192 * 8192 * 3 = 201326592 bytes still passes. The next row adds one line of pixels, and
    // although its length matches its size it is refused.
    QTest::newRow("largest_allowed") << 8192 << 8192 << qulonglong(8192ull * 8192 * 3) << true;
    QTest::newRow("over_the_picture_limit")
        << 8192 << 8193 << qulonglong(8192ull * 8193 * 3) << false;
}

void UnitsTest::frameBytesIn64Bits() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(qulonglong, length);
    QFETCH(bool, wanted);
    QCOMPARE(payloadWanted(uint32_t(MessageKind::Frame), length, FrameSize{width, height}), wanted);
}

void UnitsTest::textStopsAtZeroAndAtTheEnd() {
    // The length 17 is 8 + 1 + 8 characters. It is given because a string_view made from the bare
    // literal would end at the zero in the middle.
    const std::vector<uint8_t> withZero = bytes(std::string_view("<w>1</w>\0<h>2</h>", 17));
    QCOMPARE(messageText(withZero), std::string_view("<w>1</w>"));
    // No zero at the end: the text must then stop at the payload's size and not read on.
    const std::vector<uint8_t> unterminated = bytes("<w>12</w>");
    QCOMPARE(messageText(unterminated), std::string_view("<w>12</w>"));
    QVERIFY(messageText({}).empty());
    // The text limit is inclusive, and an unknown kind such as 7 is unwanted however short its
    // body is.
    QVERIFY(payloadWanted(1, kMaxTextBytes, {}));
    QVERIFY(!payloadWanted(1, kMaxTextBytes + 1, {}));
    QVERIFY(!payloadWanted(7, 10, {}));
}

void UnitsTest::builtTextsParseBack() {
    const std::vector<std::string> paths = {"/x/a.png", "/y/b c.jpg", "/z/c.bmp"};
    const std::string list = fileListText(paths);
    // The builder ends its text with a zero, which messageText takes off again before parsing.
    QCOMPARE(list.back(), '\0');
    // messageText gives a view into the temporary vector. That lives to the end of the full
    // expression, and parseFileList returns strings of its own, so nothing dangles.
    QCOMPARE(parseFileList(messageText(bytes(list))), paths);
    QCOMPARE(parseFrameSize(messageText(bytes(frameSizeText(1920, 1080))), {}),
             (FrameSize{1920, 1080}));
    // Each byte has its own value, so the comparison fixes the order on the wire: kind first, then
    // length, both with the low byte first on any machine.
    const auto header = encodeHeader(0x04030201u, 0x08070605u);
    QCOMPARE(std::vector<uint8_t>(header.begin(), header.end()),
             (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

void UnitsTest::readerSplitsAStreamAtAnyChunkSize_data() {
    QTest::addColumn<int>("chunk");
    // The header is 8 bytes, so 7, 8 and 9 end just before, at and just after its end; 1 cuts
    // inside both fields, and 100000 delivers the whole stream of 386 bytes at once.
    for (int chunk : {1, 3, 7, 8, 9, 64, 100000}) {
        QTest::addRow("chunk_%d", chunk) << chunk;
    }
}

void UnitsTest::readerSplitsAStreamAtAnyChunkSize() {
    QFETCH(int, chunk);
    std::vector<uint8_t> stream;
    // An empty body and an unwanted one stand between two normal messages, so losing count in
    // either would spoil the last message.
    for (auto part : {message(1, "<imagecount>1</imagecount><image>a</image>"), message(2, ""),
                      message(9, "unknown kind"), message(3, std::string(300, 'x'))}) {
        stream.insert(stream.end(), part.begin(), part.end());
    }
    auto received = readAll(stream, size_t(chunk),
                            [](const MessageHeader& header) { return header.kind != 9; });
    // Has to come before the indexing below, which it guards: a failed QCOMPARE leaves the
    // function.
    QCOMPARE(received.size(), size_t(4));
    QCOMPARE(received[0].body, std::string("<imagecount>1</imagecount><image>a</image>"));
    QCOMPARE(received[1].kind, 2u);
    QCOMPARE(received[1].length, 0u);
    // With length 0 there is no body byte to wait for, so the message must be complete as soon as
    // its header is, and it still counts as kept.
    QVERIFY(received[1].kept);
    QCOMPARE(received[2].kind, 9u);
    // The skipped message is reported all the same, with its header but no body, so the receiver
    // can respond to it.
    QVERIFY(!received[2].kept);
    QVERIFY(received[2].body.empty());
    QCOMPARE(received[3].body, std::string(300, 'x'));
}

void UnitsTest::readerSkipsUnwantedBodiesInSmallPieces() {
    // A header announcing 4 GiB must not make the reader reserve 4 GiB.
    MessageReader reader([](const MessageHeader&) { return false; });
    // The largest length the field can hold, 4294967295 bytes.
    auto header = encodeHeader(1, 0xffffffffu);
    reader.consume(header, [](const MessageReader&) { QFAIL("no message yet"); });
    // One MiB of the announced body is enough to see the pattern: room is offered in pieces of at
    // most 64 KiB, so the loop makes at least 16 rounds. The pieces are committed without being
    // filled, as the content of a skipped body does not matter.
    size_t skipped = 0;
    while (skipped < 1u << 20) {
        auto room = reader.writableSpan();
        QVERIFY(!room.empty());
        QVERIFY(room.size() <= 64 * 1024);
        // commit returns true only when a message is complete, which is still far off here.
        QVERIFY(!reader.commit(room.size()));
        skipped += room.size();
    }
}

void UnitsTest::readerReusesTheFrameBuffer() {
    MessageReader reader([](const MessageHeader&) { return true; });
    // Set by the first frame. Later frames must land at the same address, even with a text message
    // in between each time.
    const uint8_t* first = nullptr;
    for (int round = 0; round < 3; ++round) {
        auto frame = message(3, std::string(1000, char('a' + round)));
        std::vector<uint8_t> text = message(2, "<w>1</w>");
        for (const auto& part : {frame, text}) {
            reader.consume(part, [&](const MessageReader& r) {
                if (r.header().kind != 3) return;
                // The last byte of the 1000 proves that the buffer holds this round's frame and
                // not the one before. A failure leaves the lambda only, but the test is still
                // marked as failed.
                QCOMPARE(r.payload()[999], uint8_t('a' + round));
                if (!first) first = r.payload().data();
                QCOMPARE(r.payload().data(), first);
            });
        }
    }
}

void UnitsTest::fit_data() {
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QSize>("image");
    QTest::addColumn<Rect64>("fit");
    // At the full width of 397 the picture would be 198.5 high. The expected rectangle is 199
    // high, with 171 rows free above and 172 below.
    QTest::newRow("wide_picture_bands_top_and_bottom")
        << QSize(397, 542) << QSize(200, 100) << Rect64{0, 171, 397, 370};
    // At the full height of 542 the width would be 135.5. The expected 136 columns leave 130 free
    // on the left and 131 on the right.
    QTest::newRow("tall_picture_bands_left_and_right")
        << QSize(397, 542) << QSize(100, 400) << Rect64{130, 0, 266, 542};
    QTest::newRow("same_shape_fills_the_view")
        << QSize(400, 300) << QSize(800, 600) << Rect64{0, 0, 400, 300};
    // A picture without size has no shape to keep, and dividing by its sides must be avoided, so
    // the whole view is returned.
    QTest::newRow("no_picture_is_the_view")
        << QSize(400, 300) << QSize(0, 0) << Rect64{0, 0, 400, 300};
    QTest::newRow("no_view_area") << QSize(400, 0) << QSize(10, 10) << Rect64{0, 0, 400, 0};
}

void UnitsTest::fit() {
    QFETCH(QSize, view);
    QFETCH(QSize, image);
    QFETCH(Rect64, fit);
    QCOMPARE(fitRect(view.width(), view.height(), image.width(), image.height()), fit);
}

void UnitsTest::zoomAndPan_data() {
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QPoint>("pan");
    QTest::addColumn<Rect64>("displayed");
    // Around the fit rectangle (0, 171, 397, 370).
    QTest::newRow("unzoomed") << 1.0f << QPoint() << Rect64{0, 171, 397, 370};
    // Growth is shared between opposite sides and fractions are cut. The width 397 becomes 595, so
    // each side moves out by 99; the height 199 becomes 298, which moves top and bottom by 49
    // each.
    QTest::newRow("zoom_in_grows_both_sides") << 1.5f << QPoint() << Rect64{-99, 122, 496, 419};
    QTest::newRow("zoom_out_shrinks_both_sides")
        << 0.6666667f << QPoint() << Rect64{66, 204, 331, 337};
    QTest::newRow("pan_moves") << 1.0f << QPoint(30, -20) << Rect64{30, 151, 427, 350};
    // The pan is added after zooming and is not scaled by it: -99 - 5 = -104 and 122 + 5 = 127.
    QTest::newRow("pan_after_zoom") << 1.5f << QPoint(-5, 5) << Rect64{-104, 127, 491, 424};
}

void UnitsTest::zoomAndPan() {
    QFETCH(float, zoom);
    QFETCH(QPoint, pan);
    QFETCH(Rect64, displayed);
    QCOMPARE(displayedRect({0, 171, 397, 370}, zoom, pan.x(), pan.y()), displayed);
}

void UnitsTest::planClipsAndMapsBack_data() {
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QPoint>("pan");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<Rect64>("target");
    QTest::addColumn<Rect64>("source");
    // A 100 x 100 picture in a 100 x 100 view: one view pixel per picture pixel at zoom 1.
    QTest::newRow("whole_picture")
        << 1.0f << QPoint() << true << Rect64{0, 0, 100, 100} << Rect64{0, 0, 100, 100};
    // The picture lies from -50 to 50, so only its right half is on view: columns 50 to 100 are
    // drawn at 0 to 50.
    QTest::newRow("panned_half_out_left")
        << 1.0f << QPoint(-50, 0) << true << Rect64{0, 0, 50, 100} << Rect64{50, 0, 100, 100};
    // The picture starts exactly at the right edge of the view. Right and bottom are exclusive, so
    // nothing overlaps.
    QTest::newRow("panned_out_entirely") << 1.0f << QPoint(100, 0) << false << Rect64{} << Rect64{};
    // The picture spans -25 to 125 in the view. Its edges map back to 25 / 1.5 = 16.7 and 125 /
    // 1.5 = 83.3, cut to 16 and 83.
    QTest::newRow("zoom_in_shows_the_middle")
        << 1.5f << QPoint() << true << Rect64{0, 0, 100, 100} << Rect64{16, 16, 83, 83};
    // So far in that the view shows a part of one pixel: that pixel, never an empty source.
    QTest::newRow("deep_zoom_one_pixel")
        << 19000.0f << QPoint(-60, -60) << true << Rect64{0, 0, 100, 100} << Rect64{50, 50, 51, 51};
    // So far out that the picture has no width left: nothing drawn, no division by zero.
    QTest::newRow("zoomed_out_to_nothing") << 0.001f << QPoint() << false << Rect64{} << Rect64{};
    // The right edge would be 100 + 2147483647, more than an int holds, so the sum has to be made
    // in 64 bits.
    QTest::newRow("huge_pan_stays_defined")
        << 1.0f << QPoint(2147483647, -2147483647) << false << Rect64{} << Rect64{};
}

void UnitsTest::planClipsAndMapsBack() {
    QFETCH(float, zoom);
    QFETCH(QPoint, pan);
    QFETCH(bool, visible);
    QFETCH(Rect64, target);
    QFETCH(Rect64, source);
    const DrawPlan plan = planDraw(100, 100, 100, 100, zoom, pan.x(), pan.y());
    QCOMPARE(plan.visible, visible);
    // With nothing to draw, target and source carry no meaning, and the row's empty rectangles
    // only fill the columns.
    if (!visible) return;
    QCOMPARE(plan.target, target);
    QCOMPARE(plan.source, source);
}

void UnitsTest::panelPlacement_data() {
    QTest::addColumn<QSize>("client");
    QTest::addColumn<int>("layout");
    QTest::addColumn<QList<QRect>>("visible");
    // Gaps of 5 stand left, between and right: (810 - 15) / 2 is cut to 397, so the second panel
    // starts at 5 + 397 + 5 = 407. The panels begin at 35, and 600 - 35 - 5 leaves 560 of height.
    QTest::newRow("two_side_by_side")
        << QSize(810, 600) << 2 << QList<QRect>{QRect(5, 35, 397, 560), QRect(407, 35, 397, 560)};
    // Two rows share 600 - 35 - 5 - 5 = 555, which gives 277 each and puts the second row at 35 +
    // 277 + 5 = 317.
    QTest::newRow("four_in_a_grid")
        << QSize(810, 600) << 4
        << QList<QRect>{QRect(5, 35, 397, 277), QRect(407, 35, 397, 277), QRect(5, 317, 397, 277),
                        QRect(407, 317, 397, 277)};
    // Here both divisions come out even, 796 / 2 = 398 and 556 / 2 = 278, against the cut halves
    // of the rows above.
    QTest::newRow("odd_width_truncates")
        << QSize(811, 601) << 4
        << QList<QRect>{QRect(5, 35, 398, 278), QRect(408, 35, 398, 278), QRect(5, 318, 398, 278),
                        QRect(408, 318, 398, 278)};
}

void UnitsTest::panelPlacement() {
    QFETCH(QSize, client);
    QFETCH(int, layout);
    QFETCH(QList<QRect>, visible);
    const auto placements = placePanels(client, layout);
    for (int i = 0; i < 4; ++i) {
        // Panels past the end of the expected list have to be hidden, and their geometry is left
        // open.
        QCOMPARE(placements[i].visible, i < visible.size());
        if (i < visible.size()) QCOMPARE(placements[i].geometry, visible[i]);
    }
}

void UnitsTest::readerLeavesAKeptBodyAlone() {
    MessageReader reader([](const MessageHeader&) { return true; });
    // Holding this pointer is what marks a body as still in use; the reader must not write into it
    // until it is released.
    std::shared_ptr<const uint8_t[]> kept;
    const uint8_t* firstBuffer = nullptr;
    // Sends one complete frame of 64 equal bytes, and on request takes a share of its body inside
    // the callback.
    auto feed = [&](char fill, bool keep) {
        reader.consume(message(3, std::string(64, fill)), [&](const MessageReader& r) {
            if (keep) kept = r.sharedPayload();
            if (!firstBuffer) firstBuffer = r.payload().data();
        });
    };
    feed('a', true);
    feed('b', false);
    // First and last byte are still 'a' after the 'b' frame went through, so that frame was
    // written elsewhere.
    QCOMPARE(kept[0], uint8_t('a'));
    QCOMPARE(kept[63], uint8_t('a'));
    // The share is the reader's own buffer, not a copy of it.
    QCOMPARE(kept.get(), firstBuffer);
    // Once let go, the first buffer serves again.
    kept.reset();
    // The same holds on a second round: while 'c' is held, the 'd' frame must arrive at another
    // address and leave 'c' untouched.
    const uint8_t* third = nullptr;
    feed('c', true);
    reader.consume(message(3, std::string(64, 'd')),
                   [&](const MessageReader& r) { third = r.payload().data(); });
    QVERIFY(third != kept.get());
    QCOMPARE(kept[0], uint8_t('c'));
}

void UnitsTest::frameScaling_data() {
    QTest::addColumn<QRect>("source");
    QTest::addColumn<QSize>("out");
    // The frame pixel each output pixel shows, row by row, as (x, y) with y counted from the top.
    QTest::addColumn<QList<QPoint>>("expected");
    QTest::newRow("whole_frame_upright")
        << QRect(0, 0, 4, 2) << QSize(4, 2)
        << QList<QPoint>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}};
    // Each output pixel samples at its centre: across, 0.5 * 2 = 1 and 1.5 * 2 = 3; down, 0.5 * 2
    // = 1.
    QTest::newRow("halved_takes_the_centres")
        << QRect(0, 0, 4, 2) << QSize(2, 1) << QList<QPoint>{{1, 1}, {3, 1}};
    QTest::newRow("one_pixel_doubled")
        << QRect(2, 1, 1, 1) << QSize(2, 2) << QList<QPoint>{{2, 1}, {2, 1}, {2, 1}, {2, 1}};
    // Two rows spread over four: the centres fall at 0.25, 0.75, 1.25 and 1.75, so each source row
    // appears twice.
    QTest::newRow("rows_repeat_when_zoomed_in")
        << QRect(1, 0, 2, 2) << QSize(2, 4)
        << QList<QPoint>{{1, 0}, {2, 0}, {1, 0}, {2, 0}, {1, 1}, {2, 1}, {1, 1}, {2, 1}};
    // Only pixel (3, 1) of the 5 x 5 source lies inside the frame. Unclipped, the centre would
    // fall at column 5, past the end of the row.
    QTest::newRow("source_past_the_frame_clipped")
        << QRect(3, 1, 5, 5) << QSize(1, 1) << QList<QPoint>{{3, 1}};
}

void UnitsTest::frameScaling() {
    QFETCH(QRect, source);
    QFETCH(QSize, out);
    QFETCH(QList<QPoint>, expected);
    // A 4 x 2 frame, bottom row first; pixel (x, y) has blue x, green y, red 0x40.
    std::vector<uint8_t> frame;
    // Counting y down stores the bottom row first, three bytes a pixel and 12 a row without
    // padding, while the expected points count from the top. Each pixel thus names its own place.
    for (int y = 1; y >= 0; --y) {
        for (int x = 0; x < 4; ++x) frame.insert(frame.end(), {uint8_t(x), uint8_t(y), 0x40});
    }
    QImage image(out, QImage::Format_RGB32);
    // A pixel that scaleFrame left out stays black, and its red of 0 fails the check for 0x40.
    image.fill(Qt::black);
    scaleFrame(frame.data(), 4, 2, source, image);
    for (int i = 0; i < expected.size(); ++i) {
        // Output index to column and row: with a width of 4, index 5 is pixel (1, 1).
        const QRgb pixel = image.pixel(i % out.width(), i / out.width());
        QCOMPARE(QPoint(qBlue(pixel), qGreen(pixel)), expected[i]);
        QCOMPARE(qRed(pixel), 0x40);
    }
}

void UnitsTest::zoomStopsAtItsLimitsAndComesBack() {
    ImageView view;
    // Drags by (10, -10) before any zooming, which leaves a pan to follow through the steps.
    view.press({0, 0});
    view.move({10, -10});
    view.release();
    // Far more steps than fit: 60 factors of 1.5 would make about 3.7e10.
    for (int i = 0; i < 60; ++i) view.zoomStep(ZoomStep::In);
    QVERIFY(view.zoom() <= ImageView::kMaxZoom);
    // Less than one step is left below the limit, so zooming did not stop early.
    QVERIFY(view.zoom() * 1.5f > ImageView::kMaxZoom);
    // The pan scaled with every step taken and with no step refused.
    QVERIFY(qAbs(view.panOffset().x() / view.zoom() - 10.0f) < 1.0f);
    // Goes down past 1 to the lower limit. The zoom must stay above 0, because no multiplication
    // would bring it back from there, and the steps in afterwards show that it does come back.
    for (int i = 0; i < 120; ++i) view.zoomStep(ZoomStep::Out);
    QVERIFY(view.zoom() >= ImageView::kMinZoom);
    QVERIFY(view.zoom() > 0.0f);
    for (int i = 0; i < 60; ++i) view.zoomStep(ZoomStep::In);
    QVERIFY(view.zoom() > 1.0f);
}

// Needs no application object, as nothing here opens a window or waits for events.
QTEST_APPLESS_MAIN(UnitsTest)
#include "units_test.moc"
