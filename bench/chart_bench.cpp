// kvelt-chart-bench: what the load profile chart costs on a 60-day profile, rendered as
// kvelt --chart renders it (renderProfileChart at 1200×600, off screen): the time from the
// profile to the picture and the process's peak resident memory. --blanks alternate leaves
// every other half-hour blank in every channel (each value alone between two blanks, the
// most gaps a file can hold); --blanks none fills them.
//
//   kvelt-chart-bench [--blanks none|alternate] [--days N] [--runs N]
//   (QT_QPA_PLATFORM=offscreen for a machine without display)

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>

#include "support/alternating_blanks_profile.h"
#include "ui/qt/profile_chart.h"

namespace {

int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

kvelt::LoadProfile benchProfile(int days, bool blanks) {
    kvelt::LoadProfile profile = kvelt::test::alternatingBlanksProfile(days);
    if (blanks) return profile;
    for (kvelt::ProfileDay& day : profile.days)
        for (kvelt::ProfileInterval& interval : day.intervals)
            for (std::optional<double>& value : interval.values)
                if (!value) value = 50.0;
    return profile;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int runs = 5;
    int days = 60;
    bool blanks = true;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--days") == 0) days = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--blanks") == 0) blanks = std::strcmp(argv[i + 1], "none") != 0;
    }

    kvelt::LoadProfile profile = benchProfile(days, blanks);
    std::vector<double> renderMs;
    for (int run = 0; run < runs; ++run) {
        int64_t started = monotonicNs();
        QImage picture = kvelt::renderProfileChart(profile, kvelt::profileChartTitle(profile), QSize(1200, 600));
        renderMs.push_back(static_cast<double>(monotonicNs() - started) / 1e6);
        if (picture.isNull()) {
            std::fprintf(stderr, "kvelt-chart-bench: run %d rendered nothing\n", run + 1);
            return 1;
        }
    }
    std::sort(renderMs.begin(), renderMs.end());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const char* kind = blanks ? "values alternating with blanks" : "no blanks";
    std::printf("chart of %d days, %s: median %.1f ms, least %.1f, most %.1f over %d runs; "
                "max resident %ld KiB\n",
                days, kind, renderMs[renderMs.size() / 2], renderMs.front(), renderMs.back(), runs,
                usage.ru_maxrss);
    std::printf("SUMMARY chart of %d days, %s: %.1f ms median of %d, %ld KiB max resident\n", days, kind,
                renderMs[renderMs.size() / 2], runs, usage.ru_maxrss);
    return 0;
}
