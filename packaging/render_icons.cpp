// kvelt-render-icons: writes the program icon as the PNG files of the hicolor icon theme,
// DIR/<n>x<n>/apps/kvelt.png, from the same drawing the window uses. Run at build time.
//
//   kvelt-render-icons DIR SIZE...

#include <cstdio>
#include <cstdlib>

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include "ui/qt/program_icon.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "Usage:\n  kvelt-render-icons DIR SIZE...\n");
        return 64;
    }
    for (int i = 2; i < argc; ++i) {
        int size = std::atoi(argv[i]);
        QString folder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/%1x%1/apps").arg(size);
        if (size <= 0 || !QDir().mkpath(folder) ||
            !kvelt::programIconImage(size).save(folder + QStringLiteral("/kvelt.png"), "PNG")) {
            std::fprintf(stderr, "kvelt-render-icons: cannot write the %s px icon under %s\n", argv[i],
                         argv[1]);
            return 1;
        }
    }
    return 0;
}
