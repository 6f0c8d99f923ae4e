// kvelt-first-paint: how long the window program takes from its start to its first painted
// window. The child does what kvelt does (the same QApplication set-up, Workspace, dialog,
// controls and window logic, opened in the current folder) and watches the dialog for its
// first paint; once that paint is over it notes the time and closes the window, which
// saves the register as kvelt does. The parent starts the child several times and reports
// the times from its fork to the first paint.
//
//   kvelt-first-paint [--runs N]      (QT_QPA_PLATFORM=offscreen for a machine without display)

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include "ui/qt/application.h"
#include "ui/qt/main_dialog.h"

namespace {

int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Notes the end of the dialog's first paint and closes the dialog.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QDialog& dialog, int reportFd) : dialog_(dialog), reportFd_(reportFd) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &dialog_ && event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // Runs once the paint of the whole window has been delivered.
            QTimer::singleShot(0, &dialog_, [this] {
                int64_t painted = monotonicNs();
                if (write(reportFd_, &painted, sizeof painted) != sizeof painted) std::abort();
                dialog_.reject();
            });
        }
        return false;
    }

private:
    QDialog& dialog_;
    int reportFd_;
    bool seen_ = false;
};

int runChild(int argc, char** argv, int reportFd) {
    std::unique_ptr<FirstPaintWatch> watch;
    return kvelt::runWindowApplication(argc, argv, [&](kvelt::MainDialog& dialog) {
        watch = std::make_unique<FirstPaintWatch>(dialog, reportFd);
        dialog.installEventFilter(watch.get());
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return runChild(1, argv, std::atoi(argv[2]));

    int runs = 10;
    if (argc >= 3 && std::strcmp(argv[1], "--runs") == 0) runs = std::max(1, std::atoi(argv[2]));

    std::vector<double> paintMs, exitMs;
    for (int run = 0; run < runs; ++run) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return 1;
        std::string fdText = std::to_string(pipeFds[1]);
        int64_t started = monotonicNs();
        pid_t child = fork();
        if (child == 0) {
            close(pipeFds[0]);
            execl("/proc/self/exe", argv[0], "--child", fdText.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        int64_t painted = 0;
        ssize_t got = read(pipeFds[0], &painted, sizeof painted);
        close(pipeFds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        int64_t ended = monotonicNs();
        if (got != sizeof painted || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "kvelt-first-paint: run %d did not paint its window\n", run + 1);
            return 1;
        }
        paintMs.push_back(static_cast<double>(painted - started) / 1e6);
        exitMs.push_back(static_cast<double>(ended - started) / 1e6);
    }
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    auto [least, most] = std::minmax_element(paintMs.begin(), paintMs.end());
    std::printf("start to first painted window: median %.1f ms, least %.1f, most %.1f over %d runs;"
                " to exit after closing %.1f ms\n",
                median(paintMs), *least, *most, runs, median(exitMs));
    std::printf("SUMMARY kvelt start-up to first paint (%s): %.1f ms median of %d\n",
                std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "default platform",
                median(paintMs), runs);
    return 0;
}
