#pragma once

#include <QIcon>

namespace sideview {

// Two framed pictures side by side, drawn at the sizes window managers ask for.
QIcon appIcon();

}  // namespace sideview
