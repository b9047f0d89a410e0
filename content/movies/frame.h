#pragma once
// A frame of a movie drawn with QPainter: enough of a player (shapes, clip layers, colour
// transforms, sprites) to look at our own movies and to compare with another player's frames.
#include <QImage>
#include <QSize>

#include "platform/swf/swf.h"

namespace kiwaro::movies {

// Frame 1 is the first. The stage is shown whole, centred, on a white ground.
QImage RenderFrame(const swf::Movie& movie, int frame, QSize size);

}  // namespace kiwaro::movies
