/*
 * Opens a session in the day's log file and appends text to it, telling the operator when that
 * fails. Starting a session chooses the day folder, which later appends take from the shared
 * folders, so it has to come first.
 */
#include "files/protocol_log.h"

#include <cstdio>
#include <cstring>

#include "common/cp1251.h"
#include "common/time_codecs.h"
#include "files/file_messages.h"

namespace kvelt {

namespace {

constexpr std::string_view AsteriskRow =
    "\n*********************************************************************\n";
// 69 asterisks and the line break at each end; a row edited to another length fails to compile.
static_assert(AsteriskRow.size() == 69 + 2);

constexpr std::string_view SessionStartText = "     Чтение ЖМТ.Начало сеанса -- "_cp;

}  // namespace

void formDayFolder(Folders& folders, const SettingsRecord& settings, const BrokenTime& localDate) {
    // Months count from 0 and years from 1900: year 124, month 2, day 5 gives "P20240305".
    char dayName[32];
    std::snprintf(dayName, sizeof dayName, "P%d%02d%02d", localDate.yearSince1900 + 1900,
                  localDate.month + 1, localDate.dayOfMonth);
    folders.dayFolder = pathInFolder(workFolderPath(settings, folders), dayName);
}

FileResult startProtocolLog(Folders& folders, const SettingsRecord& settings, LogText& logText,
                      const Clock& clock, FileOps& files, MessageSink& messages) {
    // The clock is read once, so the heading and the folder name carry the same date even around
    // midnight.
    BrokenTime now = clock.toLocal(clock.now());
    logText.assign(AsteriskRow);
    logText.append(SessionStartText);
    logText.append(formatDateTime(now).view());

    formDayFolder(folders, settings, now);
    if (folders.dayFolder.usable()) files.makeFolder(folders.dayFolder.c_str());
    return appendLogText(folders, logText, files, messages);
}

// Writes the whole of `logText` on every call, so text left in it from an earlier call is appended
// again.
FileResult appendLogText(const Folders& folders, const LogText& logText, FileOps& files,
                   MessageSink& messages) {
    PathText path = pathInFolder(folders.dayFolder, ProtocolFileName);
    FileOps::Handle file =
        path.usable() && folders.dayFolder.usable() ? files.openForAppend(path.c_str()) : FileOps::NoFile;
    if (file == FileOps::NoFile) {
        showPathMessage(messages, NotOpenedText, path.view());
        return {FileResult::NotOpened};
    }
    std::string_view text = logText.view();
    // Fewer bytes than asked for count as a failure, though those already appended stay in the
    // file.
    bool complete = files.appendText(file, text.data(), text.size()) == text.size();
    if (!complete) showPathMessage(messages, NotWrittenText, path.view());
    files.closeFile(file);
    return {complete ? FileResult::Written : FileResult::NotWritten};
}

}  // namespace kvelt
