#pragma once

#include <QList>
#include <QCommandLineOption>

namespace kvelt {

// The options of the kvelt program, the one list its two parsers are made from: those of the
// window (window_command_line.h) and those of --chart (chart_command.h). The parsers look
// them up by their long names.
QList<QCommandLineOption> windowOptions();
QList<QCommandLineOption> chartOptions();

}  // namespace kvelt
