#include "ui/read_facts.h"

#include <filesystem>
#include <string_view>

#include "common/cp1251.h"
#include "files/file_messages.h"
#include "files/folders.h"

namespace kvelt {

namespace {

constexpr std::string_view SettingsNotWritten = "Не записан файл *.ini\n"_cp;

bool fileExists(std::string_view filePath) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::string(filePath), error);
}

}  // namespace

std::string absoluteFilePath(std::string_view filePath) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(std::string(filePath), error);
    return error ? std::string(filePath) : path.lexically_normal().string();
}

ReadFacts readFacts(const Workspace& workspace, bool pollRan, const std::vector<std::string>& messages,
                    std::size_t firstCommandMessage) {
    ReadFacts facts;
    facts.result = workspace.poll.result;
    facts.pollRan = pollRan;
    facts.clockOnly = workspace.poll.clockOnly != 0;

    // Only the log and the exchange file speak of "Не открыт файл " and "Не записан файл "
    // followed by their path; the settings file has texts of its own.
    std::string_view exchangeName(workspace.profile.exchangeFileName);
    // The messages show the path in code page 1251.
    std::string shownExchangeName = utf8ToCp1251(exchangeName);
    bool exchangeFailed = false;
    for (std::size_t i = firstCommandMessage; i < messages.size(); ++i) {
        std::string_view text = messages[i];
        bool fileMessage = text.starts_with(NotOpenedText) ||
                           (text.starts_with(NotWrittenText) && text != SettingsNotWritten);
        if (!fileMessage) continue;
        facts.fileNotWritten = true;
        if (!exchangeName.empty() && text.find(shownExchangeName) != std::string_view::npos)
            exchangeFailed = true;
    }

    if (facts.pollRan && facts.result == PollResult::Success && !facts.clockOnly && !exchangeName.empty() &&
        !exchangeFailed && fileExists(exchangeName))
        facts.exchangeFile = absoluteFilePath(exchangeName);

    // The log counts as written when its day folder was formed by this command, no message
    // said it failed, and it is there.
    if (!workspace.folders.dayFolder.empty()) {
        PathText log = pathInFolder(workspace.folders.dayFolder, ProtocolFileName);
        bool logFailed = false;
        for (std::size_t i = firstCommandMessage; i < messages.size(); ++i)
            if (log.usable() && messages[i].find(log.view()) != std::string::npos) logFailed = true;
        if (log.usable() && !logFailed && fileExists(log.view()))
            facts.logFile = absoluteFilePath(log.view());
    }
    return facts;
}

}  // namespace kvelt
