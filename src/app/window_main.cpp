// kvelt: the program with its window.
#include "ui/qt/application.h"
#include "ui/qt/chart_command.h"

int main(int argc, char** argv) {
    if (std::optional<int> status = kvelt::runChartCommand(argc, argv)) return *status;
    return kvelt::runWindowApplication(argc, argv);
}
