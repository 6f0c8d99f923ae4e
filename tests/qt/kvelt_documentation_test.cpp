// Every option of the window program, for the window and for --chart, is named by kvelt
// --help, its manual page and the README; both say which device a port name means in the
// order the resolution takes.

#include <gtest/gtest.h>

#include "support/program_documents.h"
#include "ui/qt/kvelt_options.h"

namespace kvelt::test {
namespace {

TEST(KveltDocumentation, HelpManualPageAndReadmeNameEveryOptionOfBothParsers) {
    std::vector<std::string> options;
    for (const QCommandLineOption& option : windowOptions() + chartOptions())
        for (const QString& name : option.names())
            if (name.size() > 1) options.push_back("--" + name.toStdString());  // -h is named beside --help
    expectOptionsDocumented("kvelt", {"Install", "The window"}, options);
}

// KVELT_COMn, then COMn= of kvelt-ports.conf, then the USB adapters, then /dev/ttyS(n-1);
// and the byte trace's variable.
TEST(KveltDocumentation, HelpAndManualPageGiveThePortResolutionInItsOrderAndTheTrace) {
    const std::string help = programOutput("kvelt", "--help");
    const std::string manual = manSection("kvelt", "DESCRIPTION") + manSection("kvelt", "ENVIRONMENT");
    for (const auto& [document, text] : {std::pair{"kvelt --help", help}, std::pair{"man kvelt", manual}}) {
        std::size_t previous = 0;
        for (const char* source : {"KVELT_COMn", "kvelt-ports.conf", "/dev/serial/by-id", "/dev/ttyS(n-1)"}) {
            std::size_t at = text.find(source, previous);
            EXPECT_NE(at, std::string::npos) << document << " does not name " << source << " after the one before";
            if (at != std::string::npos) previous = at;
        }
        EXPECT_TRUE(namesWord(text, "KVELT_TRACE")) << document;
    }
}

}  // namespace
}  // namespace kvelt::test
