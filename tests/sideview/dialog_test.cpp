// The real dialog under X: messages of every kind, layouts, linked and unlinked pan and zoom,
// the panel buttons, the texts, and the pixels the panels paint.
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include "about_dialog.h"
#include "image_panel.h"
#include "message_builder.h"
#include "sideview_dialog.h"

using namespace sideview;

namespace {

// The background a panel paints wherever no picture covers it.
const QColor kGrey(200, 200, 200);

// A picture whose left half is red and right half blue, so fit and orientation both show.
QImage halves(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < height; ++y) {
        // Columns below width / 2 turn red: 0 to 99 for a width of 200. With an odd width the blue
        // part is one column wider.
        for (int x = 0; x < width / 2; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
    }
    return image;
}

// Copies the characters without a terminating zero, so the payload is exactly as long as the text.
std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

// A picture as a frame travels: BGR, bottom row first.
std::vector<uint8_t> asFrame(const QImage& image) {
    std::vector<uint8_t> frame;
    // Starts with the last row because the first bytes of a frame belong to the bottom of the
    // picture. Rows follow each other without padding, so the result has width x height x 3 bytes.
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            frame.insert(frame.end(),
                         {uint8_t(qBlue(pixel)), uint8_t(qGreen(pixel)), uint8_t(qRed(pixel))});
        }
    }
    return frame;
}

// A frame as it travels: BGR, bottom row first. The top half of the picture is green, the
// bottom half red.
std::vector<uint8_t> frameBytes(int width, int height) {
    std::vector<uint8_t> frame;
    for (int row = 0; row < height; ++row) {  // row 0 is the bottom of the picture
        // For a height of 20, rows 0 to 9 are the red lower half, written as 0, 0, 255 in blue,
        // green, red order.
        const bool bottomHalf = row < height / 2;
        for (int x = 0; x < width; ++x) {
            frame.insert(frame.end(),
                         {0, uint8_t(bottomHalf ? 0 : 255), uint8_t(bottomHalf ? 255 : 0)});
        }
    }
    return frame;
}

// Sends one vertical wheel event to the centre of the target. Delivery is direct and immediate:
// the real cursor position plays no part, and the handler has run by the time this returns.
void sendWheel(QWidget* target, int delta) {
    const QPointF position(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(position, target->mapToGlobal(position), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

void toggle(QCheckBox* box) {
    // On the box itself: the middle of the widget may lie past the end of its text.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Pans by to - from, both in panel coordinates: one press, one move and one release.
void drag(ImagePanel* panel, QPoint from, QPoint to) {
    QTest::mousePress(panel, Qt::LeftButton, {}, from);
    QTest::mouseMove(panel, to);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, to);
}

// Runs action once the next modal dialog is on the screen (the caller is about to open it): a
// click sent before the X server shows the window is lost. A dialog the action leaves open is
// closed a while later, so that a failed check fails the test instead of hanging it.
void whenModalShows(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->windowHandle() || !modal->windowHandle()->isExposed()) return;
        timer->stop();
        timer->deleteLater();
        action(modal);
        QTimer::singleShot(5000, modal, [modal] {
            if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible()) {
                dialog->reject();
            }
        });
    });
    timer->start();
}

}  // namespace

// Qt Test runs the private slots as tests. initTestCase runs once at the start, init and cleanup
// run around every test and every data row, and a slot ending in _data fills the table for the
// slot it is named after. Layout, link state, zoom and camera mode therefore never carry over from
// one test to the next.
class DialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layoutButtons();
    void fileMessages_data();
    void fileMessages();
    void unreadableFileLeavesGrey();
    void frameSizeMessages_data();
    void frameSizeMessages();
    void frameMessages_data();
    void frameMessages();
    void frameKeepsZoomAndPanAndIsUpright();
    void oneFrameInPanelsWithDifferentViews();
    void unknownKindChangesNothing();
    void panAndZoom_data();
    void panAndZoom();
    void wheelGoesToTheFocusedPanel();
    void zoomInAndOutReturnsToAboutOne();
    void paintedGeometry_data();
    void paintedGeometry();
    void cameraButtonTakesFramesOpenButtonStopsThem();
    void openButtonLoadsTheChosenFile();
    void texts_data();
    void texts();
    void aboutBox();
    void enterInAPanelKeepsTheViewerOpen();

private:
    // Only builds the path; the file need not exist, which the missing.png case relies on.
    QString picture(const QString& name) const { return dir_.filePath(name); }
    void send(MessageKind kind, const std::vector<uint8_t>& payload);

    // Holds the pictures for the whole run and removes them when the test object is destroyed.
    QTemporaryDir dir_;
    // Replaced by init and destroyed by cleanup, so it is valid only while a test runs.
    std::unique_ptr<SideviewDialog> dialog_;
};

void DialogTest::initTestCase() {
    QVERIFY(dir_.isValid());
    // The pictures all differ in size, so comparing sizes is enough to tell which one a panel
    // holds.
    QVERIFY(halves(200, 100).save(picture("wide.png")));
    QVERIFY(halves(100, 400).save(picture("tall.png")));
    QVERIFY(halves(30, 30).save(picture("square.bmp")));
    // JPEG is lossy, so tests compare only the path and size of this one, not its colours.
    QVERIFY(halves(64, 48).save(picture("photo.jpg"), "JPEG", 95));
    // Has the extension of a picture but content that cannot be decoded.
    QFile junk(picture("junk.png"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture at all");
}

void DialogTest::init() {
    // Language 0 selects the Chinese texts.
    dialog_ = std::make_unique<SideviewDialog>(0);
    // The rectangles and pixel positions expected in the tests are worked out from this size.
    dialog_->resize(810, 600);
    dialog_->show();
    dialog_->activateWindow();
    // Waits until the window system really shows the window, since the tests go on to send input
    // and check visibility.
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
}

void DialogTest::cleanup() {
    dialog_.reset();
}

void DialogTest::send(MessageKind kind, const std::vector<uint8_t>& payload) {
    // The size in the header is taken from the payload itself, so the two always agree here; wrong
    // frame lengths are tested against the announced picture size instead.
    const MessageHeader header{uint32_t(kind), uint32_t(payload.size())};
    // As the socket side does: bodies the dialog does not want are never handed over.
    if (dialog_->wantsPayload(header)) dialog_->handleMessage(header, payload, nullptr);
}

void DialogTest::layoutButtons() {
    QCOMPARE(dialog_->imageLayout(), 2);
    // Margins and gaps are 5 pixels and the top 35 belong to the controls. The width is (810 - 15)
    // / 2 = 397 rounded down, the height 600 - 35 - 5 = 560, and the second column starts at 5 +
    // 397 + 5 = 407.
    QCOMPARE(dialog_->panel(0)->geometry(), QRect(5, 35, 397, 560));
    QCOMPARE(dialog_->panel(1)->geometry(), QRect(407, 35, 397, 560));
    QVERIFY(dialog_->panel(1)->isVisible());
    QVERIFY(!dialog_->panel(2)->isVisible());

    QTest::mouseClick(dialog_->fourImagesButton(), Qt::LeftButton);
    QCOMPARE(dialog_->imageLayout(), 4);
    // Two rows share the 560 pixels with a gap of 5: 555 / 2 = 277 rounded down, and the lower row
    // starts at 35 + 277 + 5 = 317.
    QCOMPARE(dialog_->panel(0)->geometry(), QRect(5, 35, 397, 277));
    QCOMPARE(dialog_->panel(3)->geometry(), QRect(407, 317, 397, 277));
    QVERIFY(dialog_->panel(2)->isVisible() && dialog_->panel(3)->isVisible());
    // The top 18 rows of a panel are not part of its view, which leaves 277 - 18 = 259 for the
    // picture.
    QCOMPARE(dialog_->panel(3)->viewRect(), QRect(0, 18, 397, 259));

    dialog_->resize(811, 601);  // a resize lays out again
    // The one extra pixel each way now makes the halves come out even: 796 / 2 = 398 and 556 / 2 =
    // 278.
    QCOMPARE(dialog_->panel(3)->geometry(), QRect(408, 318, 398, 278));

    // Loaded while the panel is visible, to be found again after it has been hidden and shown.
    dialog_->panel(3)->loadFile(picture("wide.png"));
    QTest::mouseClick(dialog_->twoImagesButton(), Qt::LeftButton);
    QVERIFY(!dialog_->panel(3)->isVisible());
    QCOMPARE(dialog_->panel(0)->height(), 601 - 40);
    // Hiding a panel does not discard its picture.
    QTest::mouseClick(dialog_->fourImagesButton(), Qt::LeftButton);
    QCOMPARE(dialog_->panel(3)->view().picture().size(), QSize(200, 100));
}

void DialogTest::fileMessages_data() {
    // Each %1 stands for the temporary folder, which is known only at run time.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("layout");
    // What each panel shows afterwards: a file name, "before" for the picture it had.
    QTest::addColumn<QStringList>("shown");
    const QString before = QStringLiteral("before");
    // The layout follows the complete items found, not the announced number: two items give two
    // panels although five were announced.
    QTest::newRow("two_of_five_announced")
        << "<imagecount>5</imagecount><image>%1/wide.png</image><image>%1/tall.png</image>" << 2
        << QStringList{"wide.png", "tall.png", before, before};
    QTest::newRow("three_switch_to_four_and_keep_the_fourth")
        << "<imagecount>3</imagecount><image>%1/wide.png</image><image>%1/tall.png</image>"
           "<image>%1/square.bmp</image>"
        << 4 << QStringList{"wide.png", "tall.png", "square.bmp", before};
    QTest::newRow("one_picture_keeps_the_other_panel")
        << "<imagecount>1</imagecount><image>%1/photo.jpg</image>" << 2
        << QStringList{"photo.jpg", before, before, before};
    // Items beyond the fourth are dropped; they neither replace an earlier picture nor start again
    // at the first panel.
    QTest::newRow("fifth_and_later_ignored")
        << "<imagecount>6</imagecount><image>%1/wide.png</image><image>%1/tall.png</image>"
           "<image>%1/square.bmp</image><image>%1/photo.jpg</image><image>%1/tall.png</image>"
           "<image>%1/tall.png</image>"
        << 4 << QStringList{"wide.png", "tall.png", "square.bmp", "photo.jpg"};
    // Without an imagecount the message has no effect at all, so the layout also stays at the 4
    // the test starts with.
    QTest::newRow("no_imagecount_shows_nothing")
        << "<image>%1/wide.png</image><image>%1/tall.png</image>" << 4
        << QStringList{before, before, before, before};
    QTest::newRow("no_complete_item_shows_nothing")
        << "<imagecount>1</imagecount><image>%1/wide.png" << 4
        << QStringList{before, before, before, before};
    QTest::newRow("empty_text_shows_nothing")
        << "" << 4 << QStringList{before, before, before, before};
    // The text ends at the zero byte, which leaves one item of the two announced, so only the
    // first panel changes.
    QTest::newRow("text_after_a_zero_byte_unseen")
        << QStringLiteral("<imagecount>2</imagecount><image>%1/wide.png</image>") + QChar(0) +
               "<image>%1/tall.png</image>"
        << 2 << QStringList{"wide.png", before, before, before};
}

void DialogTest::fileMessages() {
    QFETCH(QString, text);
    QFETCH(int, layout);
    QFETCH(QStringList, shown);
    // Start in layout 4 with every panel zoomed, panned, showing the 30 x 30 square, camera on.
    dialog_->setImageLayout(4);
    for (int i = 0; i < 4; ++i) {
        ImagePanel* panel = dialog_->panel(i);
        panel->loadFile(picture("square.bmp"));
        // Works on each view directly rather than through mouse events, so every panel ends up
        // with exactly one step although the panels are linked. The pan follows the zoom and is
        // therefore not scaled: it stays at (7, 9).
        panel->view().zoomStep(ZoomStep::In);
        panel->view().press({0, 0});
        panel->view().move({7, 9});
        panel->view().release();
        panel->cameraButton()->click();
    }
    const QByteArray utf8 = QString(text).replace("%1", dir_.path()).toUtf8();
    // Built from the whole range rather than from a C string, so that an embedded zero byte and
    // the text after it are really sent.
    send(MessageKind::ShowFiles, std::vector<uint8_t>(utf8.begin(), utf8.end()));

    QCOMPARE(dialog_->imageLayout(), layout);
    for (int i = 0; i < 4; ++i) {
        const ImageView& view = dialog_->panel(i)->view();
        QVERIFY(dialog_->panel(i)->cameraMode());  // never changed by a message
        // An untouched panel must keep its zoom and pan as well as its picture.
        if (shown[i] == "before") {
            QCOMPARE(view.path(), picture("square.bmp"));
            QCOMPARE(view.zoom(), 1.5f);
            QCOMPARE(view.panOffset(), QPoint(7, 9));
            continue;
        }
        QCOMPARE(view.path(), picture(shown[i]));
        QCOMPARE(view.picture().size(), QImage(picture(shown[i])).size());
        // A newly loaded file starts at zoom 1 without a pan, whatever the panel had before.
        QCOMPARE(view.zoom(), 1.0f);
        QCOMPARE(view.panOffset(), QPoint());
    }
}

void DialogTest::unreadableFileLeavesGrey() {
    // Panel 1 gets a picture first, to show that a failed load clears the old one instead of
    // leaving it up.
    dialog_->panel(1)->loadFile(picture("wide.png"));
    const std::string text =
        fileListText({picture("junk.png").toStdString(), picture("missing.png").toStdString()});
    send(MessageKind::ShowFiles, bytesOf(text));
    for (int i = 0; i < 2; ++i) {
        ImagePanel* panel = dialog_->panel(i);
        QVERIFY(panel->view().picture().isNull());
        const QImage painted = panel->grab().toImage();
        // With no picture, even the middle of the panel shows the background.
        QCOMPARE(painted.pixelColor(panel->width() / 2, panel->height() / 2), kGrey);
    }
    // The path is remembered although nothing could be read from it.
    QCOMPARE(dialog_->panel(1)->view().path(), picture("missing.png"));
}

void DialogTest::frameSizeMessages_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Every row starts from an announced 320 x 240.
    QTest::newRow("both") << "<w>640</w><h>480</h>" << 640 << 480;
    // Without a closing tag for the width nothing is taken over, not even the well-formed height.
    QTest::newRow("missing_width_close") << "<w>640<h>480</h>" << 320 << 240;
    // A width that was read counts, but a height that is opened and never closed becomes 0.
    QTest::newRow("missing_height_close") << "<w>640</w><h>480" << 640 << 0;
    // A height that is missing altogether keeps its old value, unlike one that is left open.
    QTest::newRow("no_height") << "<w>64</w>" << 64 << 240;
    QTest::newRow("empty") << "" << 320 << 240;
}

void DialogTest::frameSizeMessages() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(int, height);
    send(MessageKind::FrameSize, bytesOf(frameSizeText(320, 240)));
    // Confirms the starting size, so that rows expecting 320 x 240 prove it was kept and not
    // merely never set.
    QCOMPARE(dialog_->frameSize(), (FrameSize{320, 240}));
    send(MessageKind::FrameSize, bytesOf(text.toStdString()));
    QCOMPARE(dialog_->frameSize(), (FrameSize{width, height}));
}

void DialogTest::frameMessages_data() {
    QTest::addColumn<QString>("size");  // the kind 2 text sent first
    QTest::addColumn<int>("length");    // bytes of the frame sent
    QTest::addColumn<int>("layout");
    QTest::addColumn<QList<int>>("cameraPanels");
    // The panels expected to show the new frame; the others must keep the picture they had.
    QTest::addColumn<QList<int>>("updated");
    // 8 x 6 pixels of 3 bytes make 144 bytes, and only that exact length is accepted.
    QTest::newRow("matching_frame_reaches_camera_panels")
        << "<w>8</w><h>6</h>" << 8 * 6 * 3 << 4 << QList<int>{0, 2} << QList<int>{0, 2};
    QTest::newRow("one_byte_short_dropped")
        << "<w>8</w><h>6</h>" << 8 * 6 * 3 - 1 << 4 << QList<int>{0, 2} << QList<int>{};
    QTest::newRow("one_byte_long_dropped")
        << "<w>8</w><h>6</h>" << 8 * 6 * 3 + 1 << 4 << QList<int>{0, 2} << QList<int>{};
    QTest::newRow("no_camera_panel_no_change")
        << "<w>8</w><h>6</h>" << 8 * 6 * 3 << 4 << QList<int>{} << QList<int>{};
    // In layout 2 panels 2 and 3 are hidden, so only panel 1 is updated although all three take
    // camera frames.
    QTest::newRow("hidden_camera_panels_left_alone")
        << "<w>8</w><h>6</h>" << 8 * 6 * 3 << 2 << QList<int>{1, 2, 3} << QList<int>{1};
    // An empty frame would fit a size of 0 x 0 by arithmetic, yet it must not replace a picture.
    QTest::newRow("no_size_announced") << "" << 0 << 4 << QList<int>{0} << QList<int>{};
    // -8 x -6 x 3 is also 144, so comparing the product alone would accept this frame.
    QTest::newRow("negative_size_never_matches")
        << "<w>-8</w><h>-6</h>" << 8 * 6 * 3 << 4 << QList<int>{0} << QList<int>{};
    // 65536 x 21846 x 3 wraps to 131072 in 32 bits.
    QTest::newRow("size_that_wraps_in_32_bits")
        << "<w>65536</w><h>21846</h>" << 131072 << 4 << QList<int>{0} << QList<int>{};
}

void DialogTest::frameMessages() {
    QFETCH(QString, size);
    QFETCH(int, length);
    QFETCH(int, layout);
    QFETCH(QList<int>, cameraPanels);
    QFETCH(QList<int>, updated);
    dialog_->setImageLayout(layout);
    // The 30 x 30 square marks panels that were not updated, since an accepted frame measures 8 x
    // 6.
    for (int i = 0; i < 4; ++i) dialog_->panel(i)->loadFile(picture("square.bmp"));
    for (int i : cameraPanels) dialog_->panel(i)->cameraButton()->click();  // hidden ones too
    send(MessageKind::FrameSize, bytesOf(size.toStdString()));
    // The content does not matter here; only the length decides whether the frame is accepted.
    std::vector<uint8_t> frame(size_t(length), 0x80);
    send(MessageKind::Frame, frame);
    for (int i = 0; i < 4; ++i) {
        const QSize shown = dialog_->panel(i)->view().picture().size();
        QCOMPARE(shown, updated.contains(i) ? QSize(8, 6) : QSize(30, 30));
    }
}

void DialogTest::frameKeepsZoomAndPanAndIsUpright() {
    ImagePanel* panel = dialog_->panel(0);
    QTest::mouseClick(panel->cameraButton(), Qt::LeftButton);
    send(MessageKind::FrameSize, bytesOf(frameSizeText(40, 20)));
    send(MessageKind::Frame, frameBytes(40, 20));
    const QImage first = panel->view().picture().toImage();
    // Green at the top left and red at the bottom right prove both that the rows were turned over
    // and that blue, green and red were read in the right order.
    QCOMPARE(first.pixelColor(0, 0), QColor(Qt::green));
    QCOMPARE(first.pixelColor(39, 19), QColor(Qt::red));

    // A drag of (10, -5) followed by one step in gives (15, -7.5), which is truncated to (15, -7).
    drag(panel, {100, 100}, {110, 95});
    sendWheel(panel, 120);
    // The second frame is the point of the test: it must replace the picture without resetting the
    // view.
    send(MessageKind::Frame, frameBytes(40, 20));
    QCOMPARE(panel->view().zoom(), 1.5f);
    QCOMPARE(panel->view().panOffset(), QPoint(15, -7));
    // The painted view: the upper half of the picture is green, the lower red.
    const QImage painted = panel->grab().toImage();
    // This rectangle is relative to the view, so the top of the view is added before reading
    // pixels of the whole panel.
    const Rect64 shown = panel->view().displayedRect();
    const int x = int(shown.left + shown.width() / 2);
    const int top = panel->viewRect().top();
    QCOMPARE(painted.pixelColor(x, top + int(shown.top + shown.height() / 4)), QColor(Qt::green));
    QCOMPARE(painted.pixelColor(x, top + int(shown.top + shown.height() * 3 / 4)), QColor(Qt::red));
}

void DialogTest::oneFrameInPanelsWithDifferentViews() {
    // Panels 0 and 1 show the same frames; panel 1 alone is panned 40 pixels right.
    dialog_->setImageLayout(4);
    // Linking is on from the start; left on, the drag would move panel 0 as well.
    toggle(dialog_->linkedCheckBox());
    ImagePanel* still = dialog_->panel(0);
    ImagePanel* panned = dialog_->panel(1);
    for (ImagePanel* panel : {still, panned}) panel->cameraButton()->click();
    // Done before any frame has arrived; the offset must hold for all those that follow.
    drag(panned, {100, 100}, {140, 100});
    send(MessageKind::FrameSize, bytesOf(frameSizeText(200, 100)));
    QImage blue(200, 100, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // The picture changes to plain blue and back, so a panel that still painted an earlier frame
    // would show the wrong colour at its left edge.
    for (const QImage& picture : {halves(200, 100), blue, halves(200, 100)}) {
        send(MessageKind::Frame, asFrame(picture));
        // A 397 x 259 view shows a 200 x 100 picture in rows 30 to 227.
        const int y = 18 + 100;
        const QImage a = still->grab().toImage();
        const QImage b = panned->grab().toImage();
        QCOMPARE(a.pixelColor(0, y), picture.pixelColor(0, 0));
        // Panning by 40 uncovers columns 0 to 39, so the left edge of the picture sits at column
        // 40.
        QCOMPARE(b.pixelColor(39, y), kGrey);
        QCOMPARE(b.pixelColor(40, y), picture.pixelColor(0, 0));
        QCOMPARE(a.pixelColor(396, y), QColor(Qt::blue));
        // Column 396 of the panned view is column 356 of the scaled picture, and 356 x 200 / 397
        // is about 179, well inside the right half.
        QCOMPARE(b.pixelColor(396, y), picture.pixelColor(178, 0));
    }
}

void DialogTest::unknownKindChangesNothing() {
    dialog_->panel(0)->loadFile(picture("wide.png"));
    const MessageHeader header{42, 10};
    QVERIFY(!dialog_->wantsPayload(header));
    const std::vector<uint8_t> body = bytesOf("<imagecount>1</imagecount><image>x</image>");
    // Bypasses send, which would drop this body, to show that the handler ignores the kind too.
    // The text would load a file if it came as a file list.
    dialog_->handleMessage({42, uint32_t(body.size())}, body, nullptr);
    QCOMPARE(dialog_->panel(0)->view().path(), picture("wide.png"));
}

void DialogTest::panAndZoom_data() {
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("linked");
    QTest::newRow("two_linked") << 2 << true;
    QTest::newRow("two_unlinked") << 2 << false;
    QTest::newRow("four_linked") << 4 << true;
    QTest::newRow("four_unlinked") << 4 << false;
}

void DialogTest::panAndZoom() {
    QFETCH(int, layout);
    QFETCH(bool, linked);
    dialog_->setImageLayout(layout);
    if (!linked) toggle(dialog_->linkedCheckBox());
    QCOMPARE(dialog_->linked(), linked);
    // The hidden panels get a picture as well, since they are checked in layout 2 too.
    for (int i = 0; i < 4; ++i) dialog_->panel(i)->loadFile(picture("wide.png"));

    ImagePanel* dragged = dialog_->panel(1);
    drag(dragged, {100, 100}, {130, 120});
    sendWheel(dragged, 120);
    // Offsets scale with the zoom: 30 x 1.5 and 20 x 1.5.
    for (int i = 0; i < 4; ++i) {
        const ImageView& view = dialog_->panel(i)->view();
        const bool moves = linked || i == 1;  // linked reaches hidden panels as well
        QCOMPARE(view.panOffset(), moves ? QPoint(45, 30) : QPoint());
        QCOMPARE(view.zoom(), moves ? 1.5f : 1.0f);
        // The release must end the drag in every panel, including those that only followed along.
        QVERIFY(!view.dragging());
    }
    // A move without a press pans nothing, even after the drag.
    QTest::mouseMove(dragged, {10, 10});
    QCOMPARE(dragged->view().panOffset(), QPoint(45, 30));
}

void DialogTest::wheelGoesToTheFocusedPanel() {
    toggle(dialog_->linkedCheckBox());
    ImagePanel* focused = dialog_->panel(0);
    ImagePanel* hovered = dialog_->panel(1);
    // The click gives panel 0 the keyboard focus, and that alone decides where the wheel goes.
    QTest::mouseClick(focused, Qt::LeftButton, {}, {50, 50});
    QCOMPARE(dialog_->focusWidget(), focused);
    // Sent to panel 1, yet panel 0 is expected to zoom.
    sendWheel(hovered, -120);
    sendWheel(dialog_.get(), -240);  // one step per event, whatever the delta
    // Two steps out multiply the factor twice, giving about 0.444. A delta of -240 counted as two
    // steps would give about 0.296.
    QCOMPARE(focused->view().zoom(), 0.6666667f * 0.6666667f);
    QCOMPARE(hovered->view().zoom(), 1.0f);
    sendWheel(hovered, 0);  // horizontal scrolling is no step
    QCOMPARE(focused->view().zoom(), 0.6666667f * 0.6666667f);
}

void DialogTest::zoomInAndOutReturnsToAboutOne() {
    ImagePanel* panel = dialog_->panel(0);
    panel->loadFile(picture("wide.png"));
    drag(panel, {100, 100}, {133, 77});
    for (int delta : {120, 120, 120, -120, -120, -120}) sendWheel(panel, delta);
    // The factors 1.5 and 0.6666667 are not exact inverses in floating point, so only a value
    // close to 1 can be expected.
    QVERIFY(qAbs(panel->view().zoom() - 1.0f) < 1e-5f);
    // Truncated offsets may lose a pixel on the way, never more.
    QVERIFY((panel->view().panOffset() - QPoint(33, -23)).manhattanLength() <= 2);
}

void DialogTest::paintedGeometry_data() {
    QTest::addColumn<QString>("file");  // or "frame" for the same as a live frame
    QTest::addColumn<int>("zoomSteps");
    QTest::addColumn<QPoint>("pan");
    QTest::addColumn<QRect>("picture");  // in view coordinates, right and bottom excluded
    // Panel 0 of an 810 x 600 dialog has a 397 x 542 view. The pan comes before the zoom, so
    // it scales with it: (-70, 5) zoomed out is (-46, 3).
    QTest::newRow("wide_fits_the_width") << "wide.png" << 0 << QPoint() << QRect(0, 171, 397, 199);
    // The height limits the scale: 542 / 400 = 1.355, so the 100 columns take up about 136 and are
    // centred from column 130.
    QTest::newRow("tall_fits_the_height") << "tall.png" << 0 << QPoint() << QRect(130, 0, 136, 542);
    // One step in grows the picture about the centre of the view: 397 x 1.5 is about 595, which
    // puts the left edge near 198.5 - 297.75 = -99.
    QTest::newRow("zoomed_in_once") << "wide.png" << 1 << QPoint() << QRect(-99, 122, 595, 297);
    QTest::newRow("zoomed_out_once") << "wide.png" << -1 << QPoint() << QRect(66, 204, 265, 133);
    QTest::newRow("panned") << "wide.png" << 0 << QPoint(30, 20) << QRect(30, 191, 397, 199);
    // The frame rows repeat rectangles of the file rows, because a live picture must be placed
    // exactly like a loaded one.
    QTest::newRow("frame_fits_the_width") << "frame" << 0 << QPoint() << QRect(0, 171, 397, 199);
    QTest::newRow("frame_zoomed_in_once") << "frame" << 1 << QPoint() << QRect(-99, 122, 595, 297);
    // Zoomed out, the picture starts at (66, 204); the scaled pan of (-46, 3) moves it to (20,
    // 207).
    QTest::newRow("frame_zoomed_out_and_panned")
        << "frame" << -1 << QPoint(-70, 5) << QRect(20, 207, 265, 133);
}

void DialogTest::paintedGeometry() {
    QFETCH(QString, file);
    QFETCH(int, zoomSteps);
    QFETCH(QPoint, pan);
    QFETCH(QRect, picture);
    ImagePanel* panel = dialog_->panel(0);
    if (file == "frame") {
        panel->cameraButton()->click();
        send(MessageKind::FrameSize, bytesOf(frameSizeText(200, 100)));
        send(MessageKind::Frame, asFrame(halves(200, 100)));
    } else {
        // Needs this-> because the local rectangle of the same name hides the member function.
        panel->loadFile(this->picture(file));
    }
    if (!pan.isNull()) drag(panel, {200, 200}, QPoint(200, 200) + pan);
    // Gives the panel the focus, so that the wheel steps reach it. Press and release at one point
    // pan nothing.
    QTest::mouseClick(panel, Qt::LeftButton, {}, {5, 30});
    for (int i = 0; i < qAbs(zoomSteps); ++i) sendWheel(panel, zoomSteps > 0 ? 120 : -120);

    const QImage painted = panel->grab().toImage();
    const QRect view = panel->viewRect();
    QCOMPARE(view.size(), QSize(397, 542));
    // Takes view coordinates, as used in the table, and adds the offset of the view within the
    // grabbed panel.
    auto at = [&](int x, int y) { return painted.pixelColor(view.left() + x, view.top() + y); };
    // A zoomed picture can reach past the view, so the probe lines run through the middle of the
    // part that can be seen.
    const QRect visible = picture.intersected(QRect(QPoint(), view.size()));
    const int midX = visible.center().x();
    const int midY = visible.center().y();
    // Grey just outside each edge that lies inside the view, picture just inside.
    if (picture.top() > 0) {
        QCOMPARE(at(midX, picture.top() - 1), kGrey);
        // Compared with grey only, because the middle column may fall where red and blue meet and
        // the colours can blend.
        QVERIFY(at(midX, picture.top()) != kGrey);
    }
    // QRect::bottom() and right() are the last row and column inside the rectangle, so the grey
    // starts one further on.
    if (picture.bottom() < view.height() - 1) {
        QVERIFY(at(midX, picture.bottom()) != kGrey);
        QCOMPARE(at(midX, picture.bottom() + 1), kGrey);
    }
    if (picture.left() > 0) {
        QCOMPARE(at(picture.left() - 1, midY), kGrey);
        QCOMPARE(at(picture.left(), midY), QColor(Qt::red));
    }
    if (picture.right() < view.width() - 1) {
        QCOMPARE(at(picture.right(), midY), QColor(Qt::blue));
        QCOMPARE(at(picture.right() + 1, midY), kGrey);
    }
    // Red and blue meet at the middle of the whole picture, visible or not.
    const int seam = picture.left() + picture.width() / 2;
    // Stays two pixels away from the seam, where scaling may mix the two colours.
    QCOMPARE(at(seam - 2, midY), QColor(Qt::red));
    QCOMPARE(at(seam + 2, midY), QColor(Qt::blue));
}

void DialogTest::cameraButtonTakesFramesOpenButtonStopsThem() {
    ImagePanel* panel = dialog_->panel(1);
    QVERIFY(!panel->cameraMode());
    QTest::mouseClick(panel->cameraButton(), Qt::LeftButton);
    QVERIFY(panel->cameraMode());
    QVERIFY(panel->view().picture().isNull());  // nothing else happens until frames come
    send(MessageKind::FrameSize, bytesOf(frameSizeText(4, 2)));
    send(MessageKind::Frame, frameBytes(4, 2));
    QCOMPARE(panel->view().picture().size(), QSize(4, 2));

    // Cancelling the open dialog still ends camera mode.
    whenModalShows([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    // The click returns only after the dialog has closed, which is why the cancelling had to be
    // arranged beforehand.
    QTest::mouseClick(panel->openButton(), Qt::LeftButton);
    QVERIFY(!panel->cameraMode());
    // A different size from the first frame, so that a frame accepted by mistake would show.
    send(MessageKind::FrameSize, bytesOf(frameSizeText(6, 2)));
    send(MessageKind::Frame, frameBytes(6, 2));
    QCOMPARE(panel->view().picture().size(), QSize(4, 2));
}

void DialogTest::openButtonLoadsTheChosenFile() {
    ImagePanel* panel = dialog_->panel(0);
    panel->loadFile(picture("wide.png"));
    sendWheel(panel, 120);
    QString filter;
    whenModalShows([&](QWidget* modal) {
        auto* files = qobject_cast<QFileDialog*>(modal);
        QVERIFY(files);
        filter = files->nameFilters().join('|');
        // Typed, as a user would: selectFile leaves the name box alone once it has the focus.
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(picture("tall.png"));
        static_cast<QDialog*>(files)->accept();
    });
    QTest::mouseClick(panel->openButton(), Qt::LeftButton);
    QCOMPARE(filter, QStringLiteral("图像文件(*.bmp;*.jpg;*.png) (*.bmp *.jpg *.png)"));
    QCOMPARE(panel->view().path(), picture("tall.png"));
    QCOMPARE(panel->view().picture().size(), QSize(100, 400));
    QCOMPARE(panel->view().zoom(), 1.0f);
}

void DialogTest::texts_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("texts");  // caption, 2, 4, linked, open, camera
    const QStringList chinese{"图像对比", "2图", "4图", "联动", "打开图片", "高拍仪"};
    QTest::newRow("default_chinese") << 0 << chinese;
    QTest::newRow("one_is_english")
        << 1 << QStringList{"Image contrast",  "2 Images",   "4 Images",
                            "Moving together", "Open Image", "Open Camera"};
    // Only 1 selects English; any other number is meant to behave like 0.
    QTest::newRow("other_numbers_keep_chinese") << 2 << chinese;
}

void DialogTest::texts() {
    QFETCH(int, language);
    QFETCH(QStringList, texts);
    // A dialog of its own, since the one made by init has a fixed language. It is never shown, as
    // the texts are set on construction.
    SideviewDialog dialog(language);
    QCOMPARE(dialog.windowTitle(), texts[0]);
    QCOMPARE(dialog.twoImagesButton()->text(), texts[1]);
    QCOMPARE(dialog.fourImagesButton()->text(), texts[2]);
    QCOMPARE(dialog.linkedCheckBox()->text(), texts[3]);
    QVERIFY(dialog.linkedCheckBox()->isChecked());
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(dialog.panel(i)->openButton()->text(), texts[4]);
        QCOMPARE(dialog.panel(i)->cameraButton()->text(), texts[5]);
    }
}

void DialogTest::aboutBox() {
    QAction* entry = dialog_->findChild<QAction*>("aboutAction");
    QVERIFY(entry);
    QCOMPARE(entry->text(), QStringLiteral("关于 Sideview(&A)..."));
    // indexOf gives -1 for a missing entry, so this check covers that case and also makes sure
    // there is an entry before it for the next line to read.
    QVERIFY(dialog_->actions().indexOf(entry) > 0);
    QVERIFY(dialog_->actions().at(dialog_->actions().indexOf(entry) - 1)->isSeparator());
    QStringList seen;
    // The texts are collected while the box is open and compared afterwards, because trigger()
    // returns only once the OK button has closed it. Had no box appeared, the list would be empty
    // and the comparison would fail.
    whenModalShows([&](QWidget* modal) {
        seen << modal->windowTitle() << modal->findChild<QLabel*>("versionLabel")->text()
             << modal->findChild<QPushButton*>("okButton")->text();
        QTest::mouseClick(modal->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    });
    entry->trigger();
    QCOMPARE(seen, (QStringList{"关于 Sideview", "Sideview，1.0 版", "确定"}));
    // Closing the about box must leave the viewer itself open.
    QVERIFY(dialog_->isVisible());
}

void DialogTest::enterInAPanelKeepsTheViewerOpen() {
    ImagePanel* panel = dialog_->panel(0);
    QTest::mouseClick(panel, Qt::LeftButton, {}, {50, 50});
    // QDialog normally accepts on Return; with the focus in a panel the key must not get that far.
    QTest::keyClick(panel, Qt::Key_Return);
    QVERIFY(dialog_->isVisible());
    // The same key on the check box does reach the dialog, which closes as accepted. This shows
    // that the panel alone holds the key back.
    QTest::keyClick(dialog_->linkedCheckBox(), Qt::Key_Return);
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
}

// Supplies main() with a QApplication. The .moc file has to be included below because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(DialogTest)
#include "dialog_test.moc"
