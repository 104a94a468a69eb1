/*
 * Takes one camera from opening to closing: it registers the engine for its window, keeps a
 * welcome view repainted, picks a format and starts a pipeline that feeds the preview and still
 * views. The open, close and resolution sequences hold lifecycleMutex_ throughout and share
 * openLocked and closeLocked, which expect it to be held. The format list and settings sit behind
 * stateMutex_, which is taken after lifecycleMutex_, not before it. A subtype or default
 * resolution set here is read when the next pipeline is built.
 */
#include "capture/capture_engine.h"

#include <chrono>
#include <optional>

#include "capture/capture_pipeline.h"
#include "capture/interpolation_models.h"
#include "capture/window_engines.h"
#include "interface/last_error.h"

namespace kv {
namespace {

constexpr std::chrono::milliseconds kWelcomePeriod{500};

// The first-frame action: stops the welcome timer of the first engine drawing into window.
void stopWelcomeTimerOfWindow(KvWindow window) {
    // The name is carried out of withFirst and the timer stopped afterwards, because the timer's
    // own callback goes through withFirst too and stopping inside would nest the two.
    std::optional<TimerName> timer;
    windowEngines().withFirst(window,
                              [&](CCaptureEngine& engine) { timer = engine.welcomeTimer(); });
    if (timer) welcomeTimers().stop(*timer);
}

}  // namespace

CCaptureEngine::CCaptureEngine(int cameraId, VideoDeviceEntry device)
    : cameraId_(cameraId), device_(std::move(device)) {
    // The view keeps pointers to members of this engine. Both are declared before previewView_, so
    // they are destroyed after it.
    previewView_.setSources(&scanAreas_, &documents_);
}

CCaptureEngine::~CCaptureEngine() {
    // close() returns at once when the engine is not open, so the timer is stopped separately. A
    // close also leaves the engine in windowEngines; only the destructor takes it out.
    close();
    stopWelcomeTimer();
    windowEngines().remove(this);
}

std::string CCaptureEngine::deviceName() const {
    // The display name stands in only when there is no friendly name at all; one that is present
    // but empty is returned as it is.
    return device_.friendlyName.value_or(device_.displayName);
}

CameraState CCaptureEngine::state() const {
    // opened_ stays true when a stream ends by itself, so closeLocked still finds something to
    // release; streamEnded_ counts only while opened_ is set.
    if (!opened_) return CameraState::Closed;
    return streamEnded_ ? CameraState::StreamEnded : CameraState::Opened;
}

void CCaptureEngine::setWindow(KvWindow window) {
    window_ = window;
    previewView_.setWindow(window);
}

OpenResult CCaptureEngine::open(KvWindow window, const std::string& vendorId,
                                const std::string& productId) {
    std::lock_guard lock(lifecycleMutex_);
    // Destroying a pipeline joins its frame thread, so a frame callback that replaced its own
    // pipeline would wait for itself. The call is refused before any setting is changed.
    if (pipeline_ && pipeline_->onFrameThread()) {
        setLastError(deviceName() + ": a camera cannot be opened from its own frame callbacks");
        return OpenResult::DeviceNotFound;
    }
    vendorId_ = vendorId;
    productId_ = productId;
    return openLocked(window);
}

OpenResult CCaptureEngine::openLocked(KvWindow window) {
    windowEngines().addUnlessWindowTaken(this, window);
    setWindow(window);
    previewView_.repaint();
    // Armed, and the timer started, before the build: frames can arrive as soon as the pipeline
    // runs, and the first one has to find the action in place.
    previewView_.armFirstFrameAction(&stopWelcomeTimerOfWindow);
    startWelcomeTimer(window);

    std::string why;
    const OpenResult result = buildAndStart(why);
    if (result == OpenResult::Opened) {
        streamEnded_ = false;
        opened_ = true;
        return result;
    }
    // Nothing of the attempt stays behind: not the pipeline, not a frame that came early, and
    // not the window either, so the engine does not stand for it in windowEngines.
    pipeline_.reset();
    source_.reset();
    {
        std::lock_guard lock(stateMutex_);
        // buildAndStart publishes the controls before its later steps can fail, so they are
        // withdrawn here.
        controls_.reset();
    }
    previewView_.dropFrames();
    stillReceiver_.dropFrames();
    stopWelcomeTimer();
    window_ = 0;
    setLastError(why);
    return result;
}

// Builds on local objects and hands them to the members only once the stream has started. The
// result tells which stage failed and why receives the text. The format state is written on the
// way, before linking and starting.
OpenResult CCaptureEngine::buildAndStart(std::string& why) {
    const std::string name = deviceName();
    auto source = makeCaptureSource(device_, name, sourceMemory_);
    if (!source->locate(why)) return OpenResult::DeviceNotFound;

    auto pipeline = std::make_unique<CapturePipeline>(name);
    if (!pipeline->bin()) {
        why = name + ": GStreamer cannot be initialised";
        return OpenResult::FiltersNotSetUp;
    }
    // Released in this order on every return: the pipeline stops before its source goes.
    struct Attempt {
        // References, not owners: once both pointers have been moved into the members they are
        // null here, and the destructor releases nothing.
        std::unique_ptr<CaptureSource>& source;
        std::unique_ptr<CapturePipeline>& pipeline;
        ~Attempt() {
            pipeline.reset();
            source.reset();
        }
    } attempt{source, pipeline};
    if (!source->setUp(pipeline->bin(), why)) return OpenResult::FiltersNotSetUp;

    const std::vector<Capability> offered = source->capabilities();
    const std::optional<Capability> cameraFormat = source->currentFormat();
    if (offered.empty() || !cameraFormat) {
        why = name + ": the camera reports no format the library can stream";
        return OpenResult::GraphNotBuilt;
    }
    const InterpolationModels models = configuredInterpolationModels();
    FormatChoice choice;
    {
        // One lock spans the new list and the index chosen from it, so the getters cannot pair a
        // new list with an old index.
        std::lock_guard lock(stateMutex_);
        controls_ = source->controls();
        colourList_ = buildColourSpaceList(offered);
        const ColourSpace* current = findColourSpace(colourList_, currentSubtype_);
        // Points into colourList_, so it holds only while the lock is held and the list unchanged;
        // null when the current subtype is not offered or has no sizes.
        const Size* firstSize =
            current && !current->sizes.empty() ? &current->sizes.front() : nullptr;
        // Passed in and out: the model rules may change both values, and the resulting index is
        // what chooseFormat starts from.
        InterpolationState interpolation{resolutionIndex_, interpolatedTop_};
        if (const auto target =
                applyInterpolationModels(models, vendorId_, productId_, firstSize, interpolation))
            setInterpolationTarget(*target);
        interpolatedTop_ = interpolation.interpolatedTop;
        choice = chooseFormat(colourList_, offered, *cameraFormat, currentSubtype_,
                              interpolation.resolutionIndex);
        // Stores the index really chosen, so resolutionIndex() can differ from what
        // setDefaultResolution was given.
        resolutionIndex_ = choice.resolutionIndex;
    }
    previewView_.setFrameSize(choice.format.size);

    GstElement* last = source->link(pipeline->bin(), choice.format, why);
    if (!last || !pipeline->attachPreview(last, choice.format, source->pacedBySink(), why))
        return OpenResult::GraphNotBuilt;
    if (const auto still = source->stillSize()) {
        GstElement* stillSource = pipeline->attachStill(*still, why);
        if (!stillSource || !source->linkStill(stillSource, why)) return OpenResult::GraphNotBuilt;
        stillReceiver_.setFrameSize(*still);
    }

    if (!source->readyToStart(why)) return OpenResult::GraphNotStarted;
    // A plain pointer, because the unique_ptr is moved away below while the object stays where it
    // is. The convert thread calls through it, so the source has to outlive that thread.
    CaptureSource* streaming = source.get();
    // The end callback runs on the convert thread and only sets a flag; closing from there would
    // join the very thread it runs on.
    CapturePipeline::Receivers receivers{previewView_, stillReceiver_,
                                         [streaming] { return streaming->present(); },
                                         [this](const std::string&) { streamEnded_ = true; }};
    if (!pipeline->start(std::move(receivers), why)) return OpenResult::GraphNotStarted;

    source_ = std::move(source);
    pipeline_ = std::move(pipeline);
    return OpenResult::Opened;
}

void CCaptureEngine::close() {
    std::lock_guard lock(lifecycleMutex_);
    closeLocked();
}

bool CCaptureEngine::closeLocked() {
    // Already closed counts as success; false means only that the frame thread asked, and
    // setResolution then gives up its reopening.
    if (!opened_) return true;
    if (pipeline_ && pipeline_->onFrameThread()) {
        setLastError(deviceName() + ": a camera cannot be closed from its own frame callbacks");
        return false;
    }
    stopWelcomeTimer();
    // The pipeline goes first: its destructor joins the threads that call the source's present()
    // and fill the views, so the source and the views can be cleared afterwards.
    pipeline_.reset();
    source_.reset();
    {
        std::lock_guard lock(stateMutex_);
        controls_.reset();
        colourList_.clear();
    }
    previewView_.resetAfterClose();
    stillReceiver_.resetAfterClose();
    window_ = 0;
    opened_ = false;
    streamEnded_ = false;
    return true;
}

void CCaptureEngine::startWelcomeTimer(KvWindow window) {
    // The number is the count of registered engines at this moment, for example {window, 3} with
    // three of them. The name is stored because the count may have changed by the time the timer
    // is stopped.
    const TimerName name{window, windowEngines().size()};
    {
        std::lock_guard lock(timerMutex_);
        welcomeTimer_ = name;
    }
    // Captures the window rather than this engine and looks the engine up at each tick, so the
    // timer holds no engine pointer.
    welcomeTimers().start(name, kWelcomePeriod, [window] {
        windowEngines().withFirst(window,
                                  [](CCaptureEngine& engine) { engine.previewView().repaint(); });
    });
}

void CCaptureEngine::stopWelcomeTimer() {
    // Copied under the lock and stopped outside it. The stored name is not cleared, so the
    // first-frame action, a close and the destructor may each stop the same name; window 0 means
    // there is nothing to stop.
    TimerName name;
    {
        std::lock_guard lock(timerMutex_);
        name = welcomeTimer_;
    }
    if (name.window != 0) welcomeTimers().stop(name);
}

TimerName CCaptureEngine::welcomeTimer() const {
    std::lock_guard lock(timerMutex_);
    return welcomeTimer_;
}

int CCaptureEngine::resolutionCount() const {
    std::lock_guard lock(stateMutex_);
    const ColourSpace* entry = findColourSpace(colourList_, currentSubtype_);
    return entry ? static_cast<int>(entry->sizes.size()) : 0;
}

Size CCaptureEngine::resolution(int resIndex) const {
    std::lock_guard lock(stateMutex_);
    const ColourSpace* entry = findColourSpace(colourList_, currentSubtype_);
    if (!entry || resIndex < 0 || resIndex >= static_cast<int>(entry->sizes.size())) return {};
    return entry->sizes[static_cast<std::size_t>(resIndex)];
}

int CCaptureEngine::resolutionIndex() const {
    std::lock_guard lock(stateMutex_);
    return resolutionIndex_;
}

void CCaptureEngine::setDefaultResolution(int resIndex) {
    std::lock_guard lock(stateMutex_);
    resolutionIndex_ = resIndex;
}

void CCaptureEngine::setResolution(int resIndex) {
    std::lock_guard lock(lifecycleMutex_);
    if (!isOpened() || resIndex < 0 || resIndex >= resolutionCount()) return;
    previewView_.clearVideoRect();
    // Saved because closeLocked sets window_ to 0. The index is likewise checked before closing,
    // which empties the list that resolutionCount() reads.
    const KvWindow window = window_;
    if (!closeLocked()) return;
    setDefaultResolution(resIndex);
    previewView_.resetZoom();
    openLocked(window);
}

int CCaptureEngine::colourSpaceCount() const {
    std::lock_guard lock(stateMutex_);
    return static_cast<int>(colourList_.size());
}

const char* CCaptureEngine::colourSpaceName(int spaceIndex) const {
    std::lock_guard lock(stateMutex_);
    if (spaceIndex < 0 || spaceIndex >= static_cast<int>(colourList_.size())) return "";
    // The qualifier is needed: inside the class the plain name finds this member, not the free
    // function taking a subtype.
    return kv::colourSpaceName(colourList_[static_cast<std::size_t>(spaceIndex)].subtype);
}

int CCaptureEngine::currentColourSpaceIndex() const {
    std::lock_guard lock(stateMutex_);
    for (std::size_t i = 0; i < colourList_.size(); ++i)
        if (colourList_[i].subtype == currentSubtype_) return static_cast<int>(i);
    return 0;
}

void CCaptureEngine::setColourSpace(int spaceIndex) {
    std::lock_guard lock(stateMutex_);
    // With an empty list, as after a close, any index leaves YUY2.
    currentSubtype_ = MediaSubtype::Yuy2;
    if (spaceIndex >= 0 && spaceIndex < static_cast<int>(colourList_.size()))
        currentSubtype_ = colourList_[static_cast<std::size_t>(spaceIndex)].subtype;
}

std::shared_ptr<CameraControls> CCaptureEngine::controls() const {
    // After the stream has ended this gives nullptr although controls_ is still set. A caller's
    // copy shares ownership, so the object outlasts the engine's own release of it.
    if (!isOpened()) return nullptr;
    std::lock_guard lock(stateMutex_);
    return controls_;
}

bool CCaptureEngine::requestStill() {
    // Held so that no close can release source_ during the trigger.
    std::lock_guard lock(lifecycleMutex_);
    return isOpened() && source_ && source_->triggerStill();
}

}  // namespace kv
