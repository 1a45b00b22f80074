#pragma once

class QApplication;

namespace lunavel::bench {

// The one application object of a window benchmark, on the offscreen platform, made at first use.
QApplication& App();

}  // namespace lunavel::bench
