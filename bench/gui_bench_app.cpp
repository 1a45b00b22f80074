/*
 * Makes the one QApplication lazily on the offscreen platform. Its argc and argv are static
 * because the application keeps referring to them after construction.
 */
#include "gui_bench_app.h"

#include <QApplication>

#include "core/text/cp932.h"

namespace lunavel::bench {

QApplication& App() {
    static int argc = 1;
    static char name[] = "lunavel-bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* created = new QApplication(argc, argv);
        lunavel::EnsureUtf8Locale();
        return created;
    }();
    return *app;
}

}  // namespace lunavel::bench
