// Live frames into the comparison viewer, end to end: a sender thread streams 1920 x 1080 frames
// (kind 3) over the socket to a viewer whose four panels are in camera mode; one iteration is one
// frame sent, read, converted, drawn into four panels and answered. The floor, measured in the
// same run, is what no viewer can avoid: one memcpy of the frame plus scaling it into one panel,
// times four. ratio_to_floor = time per frame / floor time per frame.
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <semaphore>
#include <thread>
#include <vector>

#include "image_panel.h"
#include "message_builder.h"
#include "message_parser.h"
#include "sideview_client.h"
#include "sideview_dialog.h"
#include "socket_location.h"
#include "socket_server.h"
#include "view_geometry.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr QSize kDialogSize(1280, 720);

using Clock = std::chrono::steady_clock;

QApplication& application() {
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "kv_bench_sideview";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A camera-like frame: smooth gradients with seeded noise, BGR, bottom row first.
std::vector<uint8_t> makeFrame() {
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 3);
    std::mt19937 random(42);
    std::uniform_int_distribution<int> noise(-8, 8);
    size_t i = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            frame[i++] = uint8_t(std::clamp(x * 255 / kWidth + noise(random), 0, 255));
            frame[i++] = uint8_t(std::clamp(y * 255 / kHeight + noise(random), 0, 255));
            frame[i++] = uint8_t(std::clamp(128 + noise(random), 0, 255));
        }
    }
    return frame;
}

// The floor for one frame: four times a memcpy of the frame and a nearest-neighbour scaling of
// the frame's picture (already 32-bit, Qt's fastest scaling path) into a panel-sized picture.
class Floor {
public:
    Floor(const std::vector<uint8_t>& frame, QSize view)
        : frame_(frame),
          copy_(frame.size()),
          picture_(kWidth, kHeight, QImage::Format_RGB32),
          panel_(view, QImage::Format_RGB32) {
        picture_.fill(Qt::darkGray);
        const sideview::Rect64 fit =
            sideview::fitRect(view.width(), view.height(), kWidth, kHeight);
        target_ = QRect(int(fit.left), int(fit.top), int(fit.width()), int(fit.height()));
    }

    // Seconds for one frame's worth.
    double measure() {
        const auto start = Clock::now();
        for (int i = 0; i < 4; ++i) {
            std::memcpy(copy_.data(), frame_.data(), frame_.size());
            benchmark::DoNotOptimize(copy_.data());
            QPainter painter(&panel_);
            painter.drawImage(target_, picture_, picture_.rect());
        }
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    const std::vector<uint8_t>& frame_;
    std::vector<uint8_t> copy_;
    QImage picture_;
    QImage panel_;
    QRect target_;
};

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The viewer in this thread (it needs the GUI thread), the sender in its own.
class LiveViewer {
public:
    LiveViewer() : dialog_(0), server_(dialog_) {
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
        dialog_.resize(kDialogSize);
        dialog_.show();
        dialog_.setImageLayout(4);
        for (int i = 0; i < 4; ++i) dialog_.panel(i)->cameraButton()->click();
        path_ = sideview::defaultSocketPath();
        ok_ = server_.listen(path_) == sideview::SocketServer::ListenResult::Listening;
        QCoreApplication::processEvents();
    }

    bool ok() const { return ok_; }
    QSize panelView() const { return dialog_.panel(0)->viewRect().size(); }

    // Starts the sender and lets it announce the frame size.
    bool start(const std::vector<uint8_t>& frame) {
        sender_ = std::thread([this, &frame] {
            sideview::SideviewClient client;
            const std::string size = sideview::frameSizeText(kWidth, kHeight);
            bool ok = client.connect(path_) &&
                      client.send(uint32_t(sideview::MessageKind::FrameSize),
                                  {reinterpret_cast<const uint8_t*>(size.data()), size.size()});
            senderOk_ = ok;
            finish();
            while (ok) {
                go_.acquire();
                if (stop_) break;
                senderOk_ = client.send(uint32_t(sideview::MessageKind::Frame), frame);
                finish();
            }
        });
        waitForSender();
        return senderOk_;
    }

    // One frame through the whole chain; false when the sender failed.
    bool oneFrame() {
        done_ = false;
        go_.release();
        waitForSender();
        return senderOk_;
    }

    ~LiveViewer() {
        stop_ = true;
        go_.release();
        if (sender_.joinable()) sender_.join();
    }

private:
    void finish() {
        done_ = true;
        dispatcher_->wakeUp();
    }

    void waitForSender() {
        while (!done_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    QTemporaryDir runtime_;
    sideview::SideviewDialog dialog_;
    sideview::SocketServer server_;
    std::string path_;
    bool ok_ = false;
    QAbstractEventDispatcher* dispatcher_ = QAbstractEventDispatcher::instance();
    std::thread sender_;
    std::binary_semaphore go_{0};
    std::atomic<bool> done_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> senderOk_{false};
};

void BM_CameraFramesIntoFourPanels(benchmark::State& state) {
    application();
    const std::vector<uint8_t> frame = makeFrame();
    LiveViewer viewer;
    if (!viewer.ok() || !viewer.start(frame)) return state.SkipWithError("viewer not reachable");
    for (int i = 0; i < 5; ++i) viewer.oneFrame();  // warm up buffers and the X connection
    Floor floor(frame, viewer.panelView());

    // The floor is measured between frames, so both see the same machine load; the ratio
    // compares medians, which a stray descheduling does not move.
    std::vector<double> frameSeconds;
    std::vector<double> floorSeconds;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!viewer.oneFrame()) return state.SkipWithError("sender failed");
        frameSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        state.PauseTiming();
        floorSeconds.push_back(floor.measure());
        state.ResumeTiming();
    }
    const double frameMedian = median(frameSeconds);
    const double floorMedian = median(floorSeconds);
    state.counters["fps"] = 1.0 / frameMedian;
    state.counters["floor_fps"] = 1.0 / floorMedian;
    state.counters["ratio_to_floor"] = frameMedian / floorMedian;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}
BENCHMARK(BM_CameraFramesIntoFourPanels)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
