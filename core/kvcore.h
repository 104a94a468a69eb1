/*
 * KvCore: USB document cameras for any host program.
 *
 * A camera is named by its index, fixed by KvInit: 0 <= index < the number of cameras
 * registered. Every camera export takes it first; an invalid index changes nothing and
 * answers the export's failure value (0, false, 0.0f, "" or NULL). No export throws.
 *
 * Ownership: everything returned belongs to the library; the host never frees it, and the
 * library never frees what the host passes. A returned text that names stored state (device
 * name, audio name, id texts, scan-area name) stays valid until that state changes or KvUninit
 * runs. All texts are UTF-8.
 *
 * Threads: call the exports from one host thread. Callbacks run on the thread stated on
 * their registration and must not call back into a blocking export of the same camera.
 */
#ifndef KVCORE_H
#define KVCORE_H

#include <stdbool.h>

#if defined(KVCORE_BUILDING)
#define KV_API __attribute__((visibility("default")))
#else
#define KV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A window to draw into: an X11 window id, or a window made by KvCreateOffscreenWindow.
 * 0 is "no window". */
typedef unsigned long KvWindow;

/* ---- Start-up and shut-down ---------------------------------------------------------- */

/* Enumerates cameras and microphones into the registry. 1 when video devices could be
 * enumerated (also when none has a name), 0 when there is no video device. A second call
 * registers every device again, with indices following the first set. */
KV_API int KvInit(void);

/* Closes every camera, writes scan areas back to conf.ini, empties the registry. 0. */
KV_API int KvUninit(void);

/* ---- Camera lifecycle ---------------------------------------------------------------- */

/* 0 success; -1 no window; -2 device not found; -3 capture filters not set up;
 * -4 graph not built; -5 graph not started; -6 invalid index. */
KV_API int KvOpenCamera(int index, KvWindow window);
KV_API int KvCloseCamera(int index);
/* Later frames are drawn into window, and its mouse events reach this camera. 0. */
KV_API int KvSetHwnd(int index, KvWindow window);
/* Mouse events reach the camera only while visible. 0. */
KV_API int KvSetVisible(int index, bool visible);

/* Why the last failing export of this thread failed, for support; never NULL. Library-owned,
 * valid until the next export call on this thread. */
KV_API const char* KvGetLastError(void);

/* ---- Frame sizes and colour spaces ---------------------------------------------------- */

/* The camera's subtypes ("colour spaces") and their frame sizes exist while it is open; each
 * size list is largest width first, without duplicates, 1920x1080 or 1280x720. */

/* Sizes of the current colour space; 0 while closed or when the camera lacks it. */
KV_API int KvGetResCount(int index);
/* Width or height of size resIndex of the current colour space; 0 when out of range. */
KV_API int KvGetResWidth(int index, int resIndex);
KV_API int KvGetResHeight(int index, int resIndex);
/* Open camera and valid resIndex: reopens at that size (its outcome is not reported).
 * Otherwise nothing. 0. */
KV_API int KvSetResolution(int index, int resIndex);
/* The size index the next opening asks for, unchecked (past the end means the first). 0. */
KV_API int KvSetDefaultResolution(int index, int resIndex);
KV_API int KvGetColorSpaceCount(int index);
/* "YUY2", "MJPG" or "RGB24"; "" for other subtypes and invalid spaceIndex. Static text. */
KV_API const char* KvGetColorSpaceName(int index, int spaceIndex);
/* Position of the current colour space in the list; 0 when it is not there. */
KV_API int KvGetCurColorSpaceIndex(int index);
/* The current colour space becomes YUY2, then the one at spaceIndex when valid. Takes effect
 * at the next opening; does not reopen. */
KV_API void KvSetColorSpace(int index, int spaceIndex);

/* ---- Frames -------------------------------------------------------------------------- */

/* The latest frame: 24-bit BGR, rows bottom-up, 3 * width bytes each. NULL before the first
 * frame of an opening and after closing; *width and *height get the frame size (0 while
 * closed). Library-owned: the address stays the same for the whole opening, every frame
 * overwrites the buffer on the frame thread, and closing frees it, so a host sees one whole
 * picture only if it copies the buffer out between two frames. An invalid index answers NULL
 * and leaves the outputs untouched. */
KV_API unsigned char* KvGetBuffer(int index, int* width, int* height);
/* 1 for a valid index, 0 otherwise; buffer is not touched. */
KV_API int KvGrabImage(int index, unsigned char* buffer, int width, int height);

/* ---- Camera image settings ----------------------------------------------------------- */

/* Settings live in the camera. Set calls pass automatic (flag 1) or manual (flag 2) and the
 * value; what the camera refuses is dropped. Get calls fill automatic (when the camera reports
 * a mode), then maximum, minimum and value; a closed camera, a missing property or a refused
 * query leaves every output as the caller set it. NULL outputs are skipped.
 * Exposure is in log2 seconds (-6: 1/64 s); property numbers of KvSetVideoProp are 0
 * brightness, 1 contrast, 2 hue, 3 saturation, 4 sharpness, 5 gamma, 6 colour enable, 7 white
 * balance, 8 backlight compensation, 9 gain. */
KV_API void KvSetExposure(int index, bool automatic, int value);
KV_API void KvGetExposure(int index, bool* automatic, int* maximum, int* minimum, int* value);
KV_API void KvSetBrightness(int index, bool automatic, int value);
KV_API void KvGetBrightness(int index, bool* automatic, int* maximum, int* minimum, int* value);
KV_API void KvSetVideoProp(int index, int property, bool automatic, int value);
KV_API void KvGetVideoProp(int index, int property, bool* automatic, int* maximum, int* minimum,
                           int* value);

/* void callback(int index): show the camera's settings page, modal; return when it closes.
 * Called on the host's thread by KvShowVideoProperty. NULL removes it. */
KV_API void KvSetPropertyPageCB(void (*callback)(int index));
/* Open camera with settings and a hook set: calls the hook with index. Otherwise nothing. */
KV_API void KvShowVideoProperty(int index);

/* ---- Callbacks: addresses stored unchecked, NULL removes; they survive close/reopen ---- */

/* void callback(void): once per opening, at the first frame, on the camera's frame thread. */
KV_API void KvSetArrivalCB(int index, void* callback);
/* void callback(float zoomRate): whenever the zoom rate changes, on the changing thread. */
KV_API void KvSetZoomCB(int index, void* callback);
/* void callback(const char* path): after each automatic capture, on the frame thread;
 * path is valid only during the call. */
KV_API void KvSetAutoCapCB(int index, void* callback);

/* ---- Device enumeration and identity ------------------------------------------------- */

/* Live: enumerates again; -1 when there is no video device. */
KV_API int KvGetCameraCount(void);
/* Friendly name of a registered camera (library-owned). */
KV_API const char* KvGetDevName(int index);
/* First registered camera whose vendor and product id texts equal these (case-sensitive);
 * -1 when none. Enumerates first when no camera is registered. */
KV_API int KvGetCameraIndex(const char* vendorId, const char* productId);
/* Note the crossed names: PID answers the vendor id text, VID the product id text.
 * Library-owned. */
KV_API const char* KvGetCameraPID(int index);
KV_API const char* KvGetCameraVID(int index);
KV_API int KvGetAudioCount(void);
/* Shortened name of a microphone of the registry (library-owned); "" when out of range. */
KV_API const char* KvGetAudioName(int audioIndex);
/* Live: the number of the first microphone whose shortened name contains name; -1 when none. */
KV_API int KvGetAudioIndex(const char* name);

/* ---- Scan areas ---------------------------------------------------------------------- */

KV_API bool KvSetScanSize(int index, int scanIndex);
KV_API int KvGetScanSizeCount(int index);
/* Library-owned; valid while the area keeps its name. */
KV_API const char* KvGetScanSizeName(int index, int scanIndex);
/* Appends an area (edges as fractions of the frame); false when one of that name exists or
 * the name holds ',' or ';' (it could not be stored). */
KV_API bool KvAddCustomScanSize(int index, const char* name, float left, float top, float right,
                                float bottom);

/* ---- Host hooks ---------------------------------------------------------------------- */

/* Message boxes the library needs (two-sided capture, upload errors, no printer). flags are
 * the KV_MB_* values; the hook answers KV_ID_*. Without a hook the text goes to stderr and
 * the answer is KV_ID_OK. NULL restores the default. */
#define KV_MB_OK 0x0u
#define KV_MB_OKCANCEL 0x1u
#define KV_MB_YESNO 0x4u
#define KV_MB_ICONERROR 0x10u
#define KV_MB_ICONQUESTION 0x20u
#define KV_MB_ICONWARNING 0x30u
#define KV_MB_ICONINFORMATION 0x40u
#define KV_ID_OK 1
#define KV_ID_CANCEL 2
#define KV_ID_YES 6
#define KV_ID_NO 7
typedef int (*KvMessageBoxCB)(const char* text, const char* caption, unsigned flags);
KV_API void KvSetMessageBoxCB(KvMessageBoxCB callback);

/* void callback(int arrived): a camera or microphone was plugged in (1) or out (0). Runs on
 * a library thread. NULL removes it. */
KV_API void KvSetDeviceChangeCB(void (*callback)(int arrived));

/* ---- Preview: how the picture is shown --------------------------------------------------- */

/* The picture is cropped to the selected scan area (mouse modes other than 1 and 2), to the
 * sub-image, flipped, turned, fitted into the window, zoomed and panned. Zoom rate: window
 * pixels per picture pixel; -1 until a render after opening or KvResetVideo establishes it. */

/* A rectangle in window pixels, right and bottom exclusive. */
typedef struct KvRect {
    int left;
    int top;
    int right;
    int bottom;
} KvRect;

/* Renders the camera's picture into its window now. */
KV_API void KvUpdateVideo(int index);
/* Zoom factor 1, no pan, zoom rate unknown; the render this makes reports the fitted rate to
 * the zoom callback. */
KV_API void KvResetVideo(int index);
/* Turn the rotation counter shared by all cameras by -90 or +90 degrees (also for an invalid
 * index); the camera's rotation becomes the counter brought into 0..359. Renders. */
KV_API void KvRotateLeft(int index);
KV_API void KvRotateRight(int index);
/* rotation 0: rotation 0, the counter stays; 1, 2, 3: counter and rotation 90, 180, 270 (the
 * counter also for an invalid index); other values change nothing. Renders. 0. */
KV_API int KvSetRotate(int index, int rotation);
/* Mirror left-right, top-bottom (before the rotation) from the next render on. */
KV_API void KvSetHFlip(int index, bool on);
KV_API void KvSetVFlip(int index, bool on);
/* Document outlines (blue) in the preview, and document detection for still pictures. 0. */
KV_API int KvEnableAutoRotate(int index, bool on);
/* Face outlines (green) in the preview. */
KV_API void KvSetFaceDetect(int index, bool on);
/* Sets the zoom rate when 0.1 <= rate <= 20, else nothing. Reports it and renders. */
KV_API void KvZoom(int index, float rate);
/* Zoom by 1.2 or 1 / 1.2, clamped to 0.1 .. 20. Reports the rate and renders. */
KV_API void KvZoomIn(int index);
KV_API void KvZoomOut(int index);
KV_API float KvGetZoomRate(int index);
/* 0.1 and 20. */
KV_API float KvGetMinZoomRatio(int index);
KV_API float KvGetMaxZoomRatio(int index);
/* The zoom rate as text ("100.00%") on the ten frames after each zoom change and opening.
 * On by default. */
KV_API void KvSetShowZoomRate(int index, bool on);
/* The welcome screen (shown without frames): its text, copied (NULL: none); no render. 0. */
KV_API int KvSetWelcome(int index, const char* text);
/* Its background; a text colour equal to it becomes its complement. */
KV_API void KvSetWelcomeBK(int index, unsigned char red, unsigned char green, unsigned char blue);
/* Stored for the host; no effect on drawing or capturing. */
KV_API void KvSetupMask(int index, int left, int top, int right, int bottom);
KV_API void KvDisableMask(int index);
/* Shows only this part of the frame (rows from the top), cut at the frame's edges; ignored
 * unless 0 <= x < width of the frame, 0 <= y < its height, and the size is positive and no
 * larger than the frame. true (false for an invalid index). */
KV_API bool KvDisplaySubImage(int index, int x, int y, int width, int height);

/* ---- Preview: mouse ------------------------------------------------------------------ */

/* 0 pan the zoomed picture, 1 draw and adjust a selection rectangle, 2 drag the selected scan
 * area's frame (written back into the area); stored unchecked, no render. 0. */
KV_API int KvSetMouseMode(int index, int mode);
/* The host's preview window events, in client pixels. Each goes to the first registered camera
 * drawing into window whose visible flag is set; the presses also give window the keyboard
 * focus. A NULL (0) window does nothing. 0. */
KV_API int KvOnLMousePress(KvWindow window, int x, int y);
KV_API int KvOnLMouseRelease(KvWindow window, int x, int y);
/* Empties the selection. */
KV_API int KvOnRMousePress(KvWindow window, int x, int y);
KV_API int KvOnMouseMoving(KvWindow window, int x, int y);
/* delta > 0 zooms in by 1.2, delta <= 0 out, the selection scaled with the picture. */
KV_API int KvOnWheel(KvWindow window, int delta);
/* The selection (mode 1) or scan frame (mode 2), all 0 when empty or for an invalid index. */
KV_API KvRect KvGetRect(int index);
/* Where the whole frame (its own size, not turned or cropped) is shown in the window now,
 * "left.top.right.bottom"; may reach beyond the window. Establishes an unknown zoom rate like a
 * render. Library-owned, valid until the next call on this thread; "" for an invalid index. */
KV_API const char* KvGetVideoRect(int index);
/* The same as numbers; NULL outputs are skipped, an invalid index leaves them untouched. */
KV_API void KvGetVideoRectEx(int index, int* left, int* top, int* right, int* bottom);

/* ---- Still capture: the current frame as document files ------------------------------ */

/* Turns the current frame into files under path; the extension picks the format (bmp png
 * tif tiff jp2 jpc pgx pnm tga ras pdf, anything else JPEG). Answers the files that count: 1
 * for the main file of a single capture when it was written, plus 1 for every additional
 * document written under "<name>_<n>.<ext>"; split halves ("<name>_split.<ext>"), PDF pages
 * and two-sided captures count 0. 0 without a frame. Files appear whole or not at all. */
KV_API int KvCapture(int index, const char* path);
/* 0 colour, 1 grey, 2 black-and-white (1 bit per pixel), for captures and the preview; other
 * values ignored. 0. */
KV_API int KvSetDevColor(int index, int mode);
/* Black-and-white threshold of the preview: 0 automatic, 1 the value of KvSetThresVal. 0. */
KV_API int KvSetThresMode(int index, int mode);
KV_API int KvSetThresVal(int index, int value);
/* JPEG quality 1..100 (default 80); other values ignored. */
KV_API void KvSetJpgQuality(int index, int quality);
/* Resolution written into files (default 220); 255 also applies conf.ini's [Scale]. 0. */
KV_API int KvSetDPI(int index, int dpi);
/* Resizes frames by ratio before every other step (ratio > 0 and not within 0.002 of 1). */
KV_API void KvSetResize(int index, bool enable, float ratio);
/* Flattens the paper to white before the colour mode. */
KV_API void KvDelBackColor(int index, bool enable);
/* Saves the left and right halves as two files; the preview shows the dividing line. */
KV_API void KvEnableSplitCap(int index, bool enable);
/* 0 single capture, 1 two-sided (asks through the message hook to turn the page, then stacks
 * both sides into one file), other values write no main file. */
KV_API void KvSetCaptureMode(int index, int mode);
/* Kept for hosts; they change nothing. */
KV_API void KvSetA4CorrectMode(int index, int mode);
KV_API void KvEnableIDCardCorrect(int index, bool enable);
/* Starts a new PDF document: mode 1 makes every PDF capture a document of one page, any other
 * value lets the document grow by a page per capture. 0. */
KV_API int KvSetPDFMode(int index, int mode);
/* An empty string for every index, never NULL. */
KV_API const char* KvCaptureBase64(int index);
/* The next picture of the camera's still pin goes to path as JPEG (also when the camera has
 * no pin yet: the path waits for the next picture). Returns at once. */
KV_API void KvStillCapture(int index, const char* path);

/* ---- Offscreen windows: windows in memory, usable wherever a KvWindow is accepted ------ */

/* 0 when width or height is not positive. */
KV_API KvWindow KvCreateOffscreenWindow(int width, int height);
/* Copies the client area as 24-bit BGR rows top-down into bgr (size bytes available).
 * Answers the number of bytes copied, 0 when the window is unknown or size is too small. */
KV_API int KvReadOffscreenWindow(KvWindow window, unsigned char* bgr, int size);
/* Keeps the top-left part of the content; new pixels are black. */
KV_API void KvResizeOffscreenWindow(KvWindow window, int width, int height);
KV_API void KvDestroyOffscreenWindow(KvWindow window);

#ifdef __cplusplus
}
#endif

#endif /* KVCORE_H */
