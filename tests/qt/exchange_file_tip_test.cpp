// The tip of the exchange-file field: where a command's file went, from its typed outcome.

#include <gtest/gtest.h>

#include <QDir>

#include "ui/qt/exchange_file_tip.h"

namespace kvelt {
namespace {

TEST(ExchangeFileTip, SaysTheWrittenFilesWholePathOrWhyItWasNotWritten) {
    const QString current = QDir::currentPath();
    struct Case {
        std::optional<FileResult> result;
        std::string path;
        QString tip;
    };
    const Case cases[] = {
        {FileResult{FileResult::Written}, "/data/P261215/N1234261215.QCF", "/data/P261215/N1234261215.QCF"},
        // A path named from the current folder is told from the root.
        {FileResult{FileResult::Written}, "P261215/N1234261215.QCF", current + "/P261215/N1234261215.QCF"},
        {FileResult{FileResult::NotOpened}, "/data/N1.QCF", QString::fromUtf8("Не открыт файл /data/N1.QCF")},
        {FileResult{FileResult::NotWritten}, "/data/N1.QCF", QString::fromUtf8("Не записан файл /data/N1.QCF")},
        // A path in the file system's encoding, not code page 1251.
        {FileResult{FileResult::Written}, "/данные/N1.QCF", QString::fromUtf8("/данные/N1.QCF")},
        // The command stopped before the file: nothing to tell.
        {std::nullopt, "", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(exchangeFileTipText(FileOutcome{c.result, c.path}), c.tip);
    }
}

}  // namespace
}  // namespace kvelt
