/*
 * Feeds arbitrary bytes to the reply parsers, the poll and the data file readers, and tests what
 * they leave behind. The reply checks work on fresh records and a zero-terminated copy of the
 * input; where no condition follows the call, the check is only that the parser returns. The file
 * checks place the input in a MemoryFileOps, load it, write it back and compare. checkPollReplies
 * joins both sides: it drives a whole poll from scripted reads, then stores the exchange file out
 * of the same workspace.
 */
#include "regression/fuzz_checks.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "files/exchange_file.h"
#include "files/folders.h"
#include "files/meter_register.h"
#include "files/settings.h"
#include "poll/run_poll.h"
#include "poll/workspace.h"
#include "regression/fuzz_support.h"
#include "regression/memory_file_ops.h"
#include "regression/poll_script.h"
#include "ui/exchange_viewer.h"
#include "ui/headless_controls.h"

namespace kvelt::fuzz {

namespace {

// A workspace as the program has it at its start, reused from input to input.
Workspace& freshWorkspace(Clock& clock, FileOps& files) {
    // Either way the caller gets a newly constructed Workspace bound to the clock and files passed
    // in. With the same files the object is rebuilt in the storage it already has; otherwise it is
    // freed and allocated anew, so no reference may be kept from one call to the next.
    static Workspace* workspace = nullptr;
    static FileOps* filesOf = nullptr;
    if (workspace != nullptr && filesOf == &files) {
        workspace->~Workspace();
        new (workspace) Workspace(clock, files);
        return *workspace;
    }
    delete workspace;
    workspace = new Workspace(clock, files);
    filesOf = &files;
    return *workspace;
}

// Compares the entries as they would be written to the file, so only differences that reach the
// file count. entriesLeftInFile is not looked at here; checkRegisterFile compares it separately.
bool sameEntries(const MeterRegister& a, const MeterRegister& b) {
    if (a.count != b.count) return false;
    for (int i = 0; i < a.count; ++i) {
        uint8_t x[MeterDescription::FileSize], y[MeterDescription::FileSize];
        encodeMeterDescription(a.entries[i], x);
        encodeMeterDescription(b.entries[i], y);
        if (std::memcmp(x, y, sizeof x) != 0) return false;
    }
    return true;
}

}  // namespace

std::string checkSignOn(const uint8_t* data, std::size_t size) {
    static LinkState link;
    std::size_t n = size < 20 ? size : 20;  // the sign-on read asks for 20 bytes
    std::memcpy(link.replyBuffer, data, n);
    link.receivedCount = static_cast<uint32_t>(n);
    link.blockStart = 0;
    char modem[3] = {'0', '7', '\0'};
    if (size > 20) {
        // Maps any byte to 1 to 99 and then to two digits: 106 gives 106 % 99 + 1 = 8, hence "08".
        // Without this byte the number stays "07".
        int number = data[20] % 99 + 1;
        modem[0] = static_cast<char>('0' + number / 10);
        modem[1] = static_cast<char>('0' + number % 10);
    }
    checkSignOnReply(link, modem);
    return {};
}

std::string checkMeterInfo(const uint8_t* data, std::size_t size) {
    ParserRecords records;
    ReplyCopy reply(data, size);
    ReplyContext context = records.context();
    parseMeterInfoReply(context, reply.c_str());
    if (records.readout.softwareVersion[5] != '\0') return "the version is not a text of five characters";
    return {};
}

std::string checkEnergy(const uint8_t* data, std::size_t size) {
    ParserRecords records;
    ReplyCopy reply(data, size);
    ReplyContext context = records.context();
    parseEnergyReply(context, reply.c_str());
    return {};
}

std::string checkDayEnergy(const uint8_t* data, std::size_t size) {
    ParserRecords records;
    ReplyCopy reply(data, size);
    ReplyTotals totals;
    ReplyContext context = records.context();
    bool present = parseDayEnergyReply(context, reply.c_str(), totals);
    // Checks one direction only: a record reported absent must carry the mark, while nothing is
    // asked of a record reported present.
    if (!present && records.parsedTime.yearSince1900 != NoYearMark)
        return "an absent record without the year mark";
    return {};
}

std::string checkClock(const uint8_t* data, std::size_t size) {
    ParserRecords records;
    ReplyCopy reply(data, size);
    int32_t clockTime = 0;
    ReplyContext context = records.context();
    parseClockReply(context, reply.c_str(), clockTime);
    return {};
}

std::string checkProfileRecord(const uint8_t* data, std::size_t size) {
    if (size < 1) return {};
    int32_t index = data[0] % 52 + 1;
    ParserRecords records;
    ReplyCopy line(data + 1, size - 1);
    ReplyContext context = records.context();
    parseProfileRecord(context, line.c_str(), index);
    return {};
}

std::string checkPollReplies(const uint8_t* data, std::size_t size) {
    if (size < 1) return {};
    static SettableClock clock(FuzzNow);
    static MemoryFileOps files;
    files.files.clear();
    Workspace& workspace = freshWorkspace(clock, files);

    ScriptedReadsPort port;
    port.reads = splitReads(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    workspace.link.port = &port;
    workspace.link.open = true;
    // The first input byte steers the run: the whole byte goes to preparePoll, bit 2 to the
    // window, and bit 0 chooses scan mode. A value of 5 therefore sets both the window's flag and
    // scan mode.
    preparePoll(workspace, data[0]);
    ScriptWindow window(workspace.poll, (data[0] & 4) != 0);
    bool scanMode = (data[0] & 1) != 0;

    runPoll(workspace, window, scanMode);

    const Poll& poll = workspace.poll;
    const ExchangeImage& profile = workspace.profile;
    if (poll.state != PollState::Start || poll.retries != 0) return "the poll did not end at state 0";
    if (profile.exchangeLength < 0 || profile.exchangeLength > static_cast<int32_t>(ExchangeImage::Size))
        return "exchangeLength outside the profile buffer";
    // Only a successful full read with its exchange data ready goes on to the file; the other
    // endings have been checked as far as they can be.
    if (scanMode || poll.result != PollResult::Success || poll.clockOnly || !profile.exchangeReady) return {};

    // What the read command does next.
    uint8_t flags = profile.contentFlags;
    // Copied, like the flags, before prepareExchangeFile is given the profile, so the checks below
    // compare the file with what the poll itself left.
    uint8_t days = profile.dayCount;
    workspace.folders.dayFolder.clear();
    workspace.folders.dayFolder.append("/mem/P20261215");
    ExchangePollValues values{poll.lastRecordTime, poll.pollClock, poll.meterClock, poll.profileIntervalMin};
    prepareExchangeFile(workspace.profile, workspace.meter, workspace.folders, clock, values);
    SilentMessages messages;
    // The memory disk was emptied at the start, so exactly one file may be there now, and begin()
    // below is sure to be it.
    if (!storeExchangeFile(workspace.profile, files, messages) || files.files.size() != 1)
        return "the exchange file was not stored";
    const std::vector<uint8_t>& file = files.files.begin()->second;
    if (file.size() != static_cast<std::size_t>(profile.exchangeLength)) return "the file is not exchangeLength long";
    if ((flags & ExchangeImage::HasReadings) == 0) return "a stored file without readings";
    // What remains after the fixed parts must be whole 16-byte records. With day energy, two days
    // and three records the file has 27 + 39 + 39 + 14 + 48 = 167 bytes, which leaves 48. The
    // arithmetic is signed so that a file too short gives a negative number instead of wrapping
    // round.
    int64_t records = static_cast<int64_t>(file.size()) - 27 - 39 -
                      ((flags & ExchangeImage::HasDayEnergy) ? 39 : 0) - 7 * int64_t{days};
    if (records < 0 || records % 16 != 0) return "the file breaks its length rule";
    if (((flags & ExchangeImage::HasProfile) != 0) != (days != 0)) return "day blocks and HasProfile disagree";
    return {};
}

std::string checkSettingsFile(const uint8_t* data, std::size_t size) {
    MemoryFileOps files;
    files.files["/mem/kvelt.ini"].assign(data, data + size);
    Folders folders;
    takeStartFolders(folders, files);
    SilentMessages messages;
    SettingsRecord record;
    SettingsFileState settingsFile;
    loadSettings(record, settingsFile, folders, files, messages);
    if (workFolderText(record).size() >= SettingsRecord::WorkFolderSize) return "a work folder too long";
    // A negative depth from a damaged file stays: the read command limits it to 45.
    if (record.depthDays == 0 || record.depthDays > 45) return "a depth outside the start-up limits";

    if (saveSettings(record, settingsFile, folders, files, messages) != SaveResult::Saved) return "the record read was not saved";
    // The second reading is compared with the first record, not with the input bytes: a damaged
    // file need not come back byte for byte, but a record once read must survive saving and
    // loading.
    SettingsRecord again;
    loadSettings(again, settingsFile, folders, files, messages);
    uint8_t first[SettingsRecord::FileSize], second[SettingsRecord::FileSize];
    encodeSettings(record, first);
    encodeSettings(again, second);
    if (std::memcmp(first, second, sizeof first) != 0) return "the saved record reads back otherwise";
    return {};
}

std::string checkRegisterFile(const uint8_t* data, std::size_t size) {
    // Both registers are allocated once and kept between calls, so they are set back to their
    // default values before each input.
    static auto* first = new MeterRegister;
    static auto* second = new MeterRegister;
    *first = MeterRegister{};
    *second = MeterRegister{};
    MemoryFileOps files;
    files.files["/mem/kvebaza.kvb"].assign(data, data + size);
    Folders folders;
    takeStartFolders(folders, files);
    SilentMessages messages;
    loadRegister(*first, folders, files, messages);
    if (first->count < 0 || first->count > MeterRegister::Capacity) return "a count outside the table";

    std::vector<uint8_t> loaded;
    // Taken after the load and before the save, so the length check below measures against what
    // the save started from. The count test keeps operator[] from creating an empty file where
    // none is left.
    if (files.files.count("/mem/kvebaza.kvb")) loaded = files.files["/mem/kvebaza.kvb"];
    // A save that is refused breaks no promise; the comparisons only apply to a file that was
    // written.
    if (!saveRegister(*first, folders, files, messages)) return {};
    loadRegister(*second, folders, files, messages);
    if (!sameEntries(*first, *second)) return "the saved register reads back otherwise";
    if (second->entriesLeftInFile != first->entriesLeftInFile) return "entries beyond the table were lost";
    if (first->count > 0 || first->entriesLeftInFile > 0) {
        // The file keeps its whole entries; only a cut entry at its end may go.
        std::size_t whole = loaded.size() / MeterDescription::FileSize * MeterDescription::FileSize;
        // The division drops a partial entry: two entries and five more bytes count as two
        // entries.
        if (files.files["/mem/kvebaza.kvb"].size() != whole) return "the saved file lost or gained entries";
    }
    return {};
}

std::string checkExchangeView(const uint8_t* data, std::size_t size) {
    static SettableClock clock(FuzzNow);
    static MemoryFileOps files;
    files.files.clear();
    Workspace& workspace = freshWorkspace(clock, files);
    const char* path = "/mem/N4711261214.CCF";
    files.files[path].assign(data, data + size);

    HeadlessControls controls;
    controls.setFileAnswer(std::string(path));
    viewExchangeFile(workspace, controls);
    // With no lines in the list the view has shown nothing, so there is no rewrite to try.
    if (controls.lineCount(ExchangeFileList) == 0) return {};

    controls.setText(ViewKtiEdit, "2.5");
    controls.setText(ViewKtuEdit, "100");
    controls.setText(ViewMkEdit, "3");
    rewriteExchangeFile(workspace, controls);
    const std::vector<uint8_t>& after = files.files[path];
    if (after.size() != size) return "the rewrite changed the file's length";
    // Only bytes 12 to 23 may differ; bytes 11 and 24 must already be as they were. The length
    // check above keeps every index inside the rewritten file.
    for (std::size_t i = 0; i < size; ++i)
        if ((i < 12 || i > 23) && after[i] != data[i]) return "the rewrite changed more than the ratios";
    return {};
}

}  // namespace kvelt::fuzz
