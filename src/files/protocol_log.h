#pragma once

#include <cstddef>
#include <string_view>

#include "common/clock.h"
#include "common/file_ops.h"
#include "common/log_text.h"
#include "common/message_sink.h"
#include "files/file_result.h"
#include "files/folders.h"
#include "files/settings.h"

namespace kvelt {

// dayFolder := the work folder (the start folder when none is set) + "/P" + YYYYMMDD of the
// given local date.
void formDayFolder(Folders& folders, const SettingsRecord& settings, const BrokenTime& localDate);

// Starts the log of a poll: LogText := the poll header with the local date and time now,
// makes the day folder and appends the header to its Protocol file. Leaves the header in
// LogText. NotOpened or NotWritten after a message ("Не открыт файл " / "Не записан файл " + path).
FileResult startProtocolLog(Folders& folders, const SettingsRecord& settings, LogText& logText,
                      const Clock& clock, FileOps& files, MessageSink& messages);

// Appends LogText to the Protocol file of the day folder (opened and closed also when
// LogText is empty). NotOpened or NotWritten after a message.
FileResult appendLogText(const Folders& folders, const LogText& logText, FileOps& files,
                   MessageSink& messages);

}  // namespace kvelt
