// How one camera turns frames into files. Kept for the life of the camera object, never stored
// on disk; closing and reopening the camera keeps them.
#pragma once

namespace kv::output {

enum class DevColor : int { Colour = 0, Grey = 1, BlackAndWhite = 2 };

struct CaptureSettings {
    int devColor = 0;    // DevColor values; others leave the picture as it is
    int thresMode = 0;   // preview and print only: 0 Otsu, 1 thresVal
    int thresVal = 128;  // 0..255
    int jpgQuality = 80;
    int dpi = 220;  // 255 also selects the calibrated scale
    bool resizeOn = false;
    float resizeRatio = 1.0f;
    bool delBackColor = false;
    bool splitCap = false;
    int captureMode = 0;  // 0 single, 1 two-sided, others write no file
    int pdfMode = 0;      // 1: every PDF capture is a document of its own
    // Accepted and kept for hosts; nothing reads them.
    int a4CorrectMode = 0;
    bool idCardCorrect = false;
};

}  // namespace kv::output
