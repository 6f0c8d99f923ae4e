#pragma once

#include "common/broken_time.h"
#include "common/clock.h"
#include "common/current_meter.h"
#include "common/file_ops.h"
#include "common/log_text.h"
#include "common/exchange_image.h"
#include "files/folders.h"
#include "files/meter_register.h"
#include "files/settings.h"
#include "link/link_state.h"
#include "link/reply_parsers.h"
#include "poll/poll_record.h"

namespace kvelt {

// Every record the program keeps as a single instance for its whole run. Created once at
// start-up (tests create one per case) and passed by reference; nothing else is global.
// It lives in the poll layer, the lowest one that sees every record; the link and the data
// files take only the records they need.
struct Workspace {
    Workspace(Clock& clock, FileOps& files) : clock(clock), files(files) {}
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    Clock& clock;
    FileOps& files;

    SettingsRecord settings;
    SettingsFileState settingsFile;
    MeterRegister meterRegister;
    Folders folders;
    CurrentMeter meter;
    Poll poll;
    LogText logText;
    ExchangeImage profile;
    LinkState link;
    BrokenTime parsedTime;

    // The parsers' view of the records above.
    ReplyContext replyContext() { return ReplyContext{clock, parsedTime, meter, poll}; }
};

}  // namespace kvelt
