// How a view shows its frames: orientation, zoom and pan, overlays, colour mode, welcome
// screen and the mouse. One per view (previewView, stillReceiver), guarded by the view's render
// lock; renders read it, exports and mouse events change it.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// A rectangle in window or picture pixels; right and bottom are exclusive.
struct ViewRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const ViewRect&, const ViewRect&) = default;
};

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A part of the frame: top-left corner and size, rows from the top.
struct SubImage {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

inline constexpr float kZoomMin = 0.1f;
inline constexpr float kZoomMax = 20.0f;
inline constexpr float kZoomStep = 1.2f;

// The zoom state the display rectangle and the zoom exports share.
struct ZoomState {
    float zoomFactor = 1.0f;
    float zoomRate = -1.0f;  // -1: not known until the next render
    float fitRatio = 1.0f;
    int panX = 0;  // window pixels
    int panY = 0;
};

enum class MouseMode : int { Pan = 0, Selection = 1, ScanFrame = 2 };

// What the mouse is doing in a view.
struct MouseState {
    int mouseMode = 0;  // MouseMode values; anything else pans nothing and draws like Pan
    ViewRect selRect;   // window pixels; in ScanFrame mode the scan frame of the last render
    bool buttonDown = false;
    bool creatingRect = false;
    int lastX = 0;
    int lastY = 0;
    int hitCode = 0;
    std::string scanLabel;  // name of the selected scan area
};

struct ViewState {
    int rotation = 0;  // degrees
    bool hflip = false;
    bool vflip = false;
    ZoomState zoom;
    ViewRect videoRect;  // where the picture was last drawn, clipped to the window
    int zoomTextFrames = 0;
    bool showZoomRate = true;
    bool docDetect = false;
    bool faceDetect = false;
    bool splitLine = false;
    int devColor = 0;       // 0 colour, 1 grey, 2 black and white
    int thresholdMode = 0;  // 0 Otsu, 1 thresholdValue
    int thresholdValue = 128;
    SubImage subImageRect;
    ViewRect maskRect;  // stored for hosts only
    bool maskEnabled = false;
    std::string welcomeText = "          ";
    Rgb welcomeBrush{100, 100, 200};
    Rgb welcomeTextColour{0, 0, 0};
    MouseState mouse;
};

}  // namespace kv
