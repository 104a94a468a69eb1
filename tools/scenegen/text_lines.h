// Lines of made-up words in a few type styles, cut from long strips of text rendered once per
// process and scaled to the line's height: cheap enough for full pages of text per scene.
#pragma once

#include <opencv2/core.hpp>

#include "random.h"

namespace kv::scenegen {

enum class TextStyle { Sans, Serif, Bold, Mono, Digits, Script };
enum class Align { Left, Centre, Right };

// Writes words into box of a BGR canvas: the glyphs, ascenders to descenders, fill the box's
// height; the line ends at the last word end that fits the box's width. Ink darkens the canvas
// (the minimum of both), so coloured paper keeps its colour between letters. Answers the width
// drawn. The words depend only on the random stream and the box's proportions, never on its
// size in pixels.
int drawTextLine(cv::Mat& canvas, cv::Rect box, TextStyle style, const cv::Scalar& ink, Align align,
                 Random& random);

}  // namespace kv::scenegen
