/*
 * Turns the outcomes of reading, scanning, viewing and listing the register into labelled text or
 * JSON, and a read also into an exit status. The read, scan and view reports first collect their
 * values as UTF-8 strings or optionals and then render them one way or the other, so both forms
 * start from the same data. In text a value that is empty loses its line, while in JSON its key
 * stays. The ordered JSON type keeps keys in the order they are added, so the order of the
 * assignments is the order of the output. The workspace, the outcomes and the controls are only
 * read.
 */
#include "app/cli_report.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/cli_options.h"
#include "app/json_output.h"
#include "app/profile_json.h"
#include "common/cp1251.h"
#include "common/number_readers.h"
#include "ui/display_formats.h"
#include "ui/exchange_viewer.h"
#include "ui/meter_batch.h"
#include "files/folders.h"
#include "files/file_messages.h"
#include "poll/poll_record.h"
#include "ui/shown_lists.h"

namespace kvelt {

namespace {

// Both branches name the JSON type because the conditional operator needs one common type.
nlohmann::ordered_json orNull(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// Empty rows are dropped here, so neither the text nor the JSON "protocol" array shows blank
// entries.
std::vector<std::string> protocolLines(const HeadlessControls& controls) {
    std::vector<std::string> lines;
    for (const std::string& line : controls.lines(ProtocolList))
        if (!line.empty()) lines.push_back(cp1251ToUtf8(line));
    return lines;
}

std::vector<std::string> allMessages(const HeadlessControls& controls) {
    std::vector<std::string> texts;
    for (const std::string& text : controls.messages()) texts.push_back(messageLine(text));
    return texts;
}

// Callers rely on the empty check: they pass "" for a value that is not known, and the whole line
// is left out.
void printLabelled(std::ostream& out, std::string_view label, const std::string& value) {
    if (!value.empty()) out << label << ": " << value << '\n';
}

}  // namespace

// Expects CP1251: text that is already UTF-8 would be converted a second time and garbled. The
// text is put on one line before the conversion.
std::string messageLine(std::string_view cp1251Text) { return cp1251ToUtf8(singleLineText(cp1251Text)); }

// The names appear as "resultName" in the JSON report. A value without a case of its own gives
// "Unknown" and does not fail.
std::string_view pollResultName(PollResult result) {
    switch (result) {
        case PollResult::Success: return "Success";
        case PollResult::NoAnswer: return "NoAnswer";
        case PollResult::NotAccepted: return "NotAccepted";
        case PollResult::ChecksumError: return "ChecksumError";
        case PollResult::ClockSetError: return "ClockSetError";
        case PollResult::NoProfile: return "NoProfile";
        case PollResult::ProtocolError: return "ProtocolError";
        case PollResult::ClockLost: return "ClockLost";
        case PollResult::SerialMismatch: return "SerialMismatch";
        default: return "Unknown";
    }
}

// None leaves the switch and ends at the null below, as does a cause without a case.
nlohmann::ordered_json lineLossName(LineLossCause cause) {
    switch (cause) {
        case LineLossCause::None: break;
        case LineLossCause::ServerClosed: return "ServerClosed";
    }
    return nullptr;
}

// The order of the tests matters. The result is looked at only once the poll is known to have run,
// and 0 needs both a successful poll and a read that succeeded as a whole: Success with
// succeeded() false gives 100.
int readExitStatus(const ReadOutcome& outcome) {
    if (!outcome.pollRan()) return ExitStoppedByMessage;
    // The enumerator's own number becomes the exit status, so renumbering PollResult changes what
    // calling scripts see.
    if (outcome.result != PollResult::Success) return static_cast<int>(outcome.result);
    return outcome.succeeded() ? 0 : ExitStoppedByMessage;
}

// Uses the error_code form, so a failed lookup gives back the path as it came and throws no
// filesystem error. Normalizing works on the text alone: in /work, "logs/../a.txt" becomes
// "/work/a.txt", the file need not exist and links are not resolved.
std::string absoluteFilePath(std::string_view filePath) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(std::string(filePath), error);
    return error ? std::string(filePath) : path.lexically_normal().string();
}

std::optional<std::string> writtenFile(const FileOutcome& file) {
    if (!file.written()) return std::nullopt;
    return absoluteFilePath(file.path);
}

// Gives the settings file first, then the register, and an empty list when both were saved. The
// settings failure is noted in the workspace, but the register's has to be passed in by the
// caller.
std::vector<std::string> unsavedFiles(const Workspace& workspace, bool registerSaved) {
    std::vector<std::string> files;
    if (workspace.settingsFile.saveFailed) {
        PathText settings = pathInFolder(workspace.folders.settingsFolder, SettingsFileName);
        files.push_back(absoluteFilePath(settings.view()));
    }
    if (!registerSaved) files.push_back(absoluteFilePath(workspace.folders.registerFile.view()));
    return files;
}

// Has three answers: null when there is no archive result, otherwise true or false.
nlohmann::ordered_json archivedFlag(const ArchiveOutcome& archive) {
    return archive.result ? nlohmann::ordered_json(archive.archived()) : nlohmann::ordered_json(nullptr);
}

// Reads the detail through the result, so it depends on failed() being true only when a result is
// present.
void reportNotArchived(std::ostream& err, const ArchiveOutcome& archive) {
    if (archive.failed())
        err << "kvelt-cli: not archived: " << absoluteFilePath(archive.path) << " (" << archive.result->detail << ")\n";
}

void reportLineLoss(std::ostream& err, const ReadOutcome& outcome) {
    if (outcome.lineLoss.lost()) err << "kvelt-cli: " << cp1251ToUtf8(lineLossText(outcome.lineLoss.cause)) << '\n';
}

void printReadReport(std::ostream& out, const ReadOutcome& outcome, const Clock& clock,
                     const HeadlessControls& controls, bool json) {
    // The return type is spelled out because nullopt and a string would otherwise deduce to
    // different types.
    auto utf8 = [](const std::optional<std::string>& text) -> std::optional<std::string> {
        if (!text) return std::nullopt;
        return cp1251ToUtf8(*text);
    };
    std::optional<std::string> serial = utf8(outcome.serialText);
    std::optional<std::string> version = utf8(outcome.softwareVersion);
    std::optional<std::string> meterClock;
    if (outcome.meterClock) meterClock = cp1251ToUtf8(formatShownDateTime(*outcome.meterClock));
    // Stays four empty strings when there are no readings: the text then drops the four lines,
    // while the JSON has four "" and not null. The index is the channel, and the labels further
    // down depend on this order.
    std::array<std::string, 4> readings;
    if (outcome.readingTexts)
        for (std::size_t channel = 0; channel < readings.size(); ++channel)
            readings[channel] = cp1251ToUtf8((*outcome.readingTexts)[channel]);
    std::optional<std::string> daysLeft;
    if (outcome.daysLeft) daysLeft = std::to_string(*outcome.daysLeft);
    std::optional<int32_t> deviation;
    std::optional<std::string> lastRead;
    // A lastReadTime of 0 means no read so far and leaves lastRead missing. The deviation is taken
    // all the same, so a value of 0 is still reported as "0".
    if (outcome.registerEntry) {
        deviation = outcome.registerEntry->clockDeviationSec;
        if (outcome.registerEntry->lastReadTime != 0)
            lastRead = cp1251ToUtf8(formatShownDateTime(clock.toLocal(outcome.registerEntry->lastReadTime)));
    }
    std::optional<std::string> exchangeFile = writtenFile(outcome.exchangeFile);
    std::optional<std::string> logFile = writtenFile(outcome.protocolLog);

    if (json) {
        nlohmann::ordered_json report;
        // Result and name are null unless the poll ran, so a value merely left in the outcome
        // cannot pass for the result of this run.
        report["result"] = outcome.pollRan() ? nlohmann::ordered_json(outcome.result) : nlohmann::ordered_json(nullptr);
        report["resultName"] = outcome.pollRan() ? nlohmann::ordered_json(pollResultName(outcome.result))
                                                 : nlohmann::ordered_json(nullptr);
        report["linkCause"] = lineLossName(outcome.lineLoss.cause);
        report["serial"] = orNull(serial);
        report["softwareVersion"] = orNull(version);
        report["meterClock"] = orNull(meterClock);
        report["readings"] = readings;
        report["protocol"] = protocolLines(controls);
        // daysLeft goes out as a string such as "12", while clockDeviation below stays a number;
        // readers of the JSON depend on these types.
        report["daysLeft"] = orNull(daysLeft);
        report["clockDeviation"] = deviation ? nlohmann::ordered_json(*deviation) : nlohmann::ordered_json(nullptr);
        report["lastRead"] = orNull(lastRead);
        report["exchangeFile"] = orNull(exchangeFile);
        report["logFile"] = orNull(logFile);
        report["archived"] = archivedFlag(outcome.archive);
        report["messages"] = allMessages(controls);
        out << jsonText(report, 2) << '\n';
        return;
    }

    // The text form carries neither the messages nor the result, the link cause or the archive
    // flag; those are in the JSON alone.
    for (const std::string& line : protocolLines(controls)) out << line << '\n';
    printLabelled(out, "Номер счетчика", serial.value_or(""));
    printLabelled(out, "Версия П.О.", version.value_or(""));
    printLabelled(out, "Текущее время счетчика", meterClock.value_or(""));
    printLabelled(out, "Акт.энергия потр.", readings[0]);
    printLabelled(out, "Акт.энергия выд.", readings[1]);
    printLabelled(out, "Реакт.энерг.потр.", readings[2]);
    printLabelled(out, "Реакт.энергия выд.", readings[3]);
    printLabelled(out, "Глубина чтения (дней)", daysLeft.value_or(""));
    printLabelled(out, "Дата последнего чтения", lastRead.value_or(""));
    printLabelled(out, "Отклонение времени", deviation ? std::to_string(*deviation) : "");
    printLabelled(out, "Файл обмена", exchangeFile.value_or(""));
    printLabelled(out, "Протокол обмена", logFile.value_or(""));
}

void printScanReport(std::ostream& out, const ScanOutcome& outcome, const HeadlessControls& controls,
                     bool json) {
    std::vector<std::string> serials;
    for (const FoundMeter& meter : outcome.found) serials.push_back(std::to_string(meter.serialNumber));
    std::optional<std::string> count;
    // Kept apart from the number of serials found: JSON gives that one as the number "count" and
    // this one as the text "meterCount", or null.
    if (outcome.listedCount) count = std::to_string(*outcome.listedCount);
    // The current meter as its fields show it.
    std::vector<std::pair<std::string_view, std::string>> current;
    if (outcome.firstMeter) {
        const MeterDescription& meter = *outcome.firstMeter;
        // The order of these pairs is fixed by Labels below: the JSON uses the keys, but the text
        // uses only the positions.
        current = {{"serial", std::to_string(meter.serialNumber)},
                   {"modem", cp1251ToUtf8(modemNumberText(meter))},
                   {"kti", formatRatio(meter.kti)},
                   {"ktu", formatRatio(meter.ktu)},
                   {"mk", std::to_string(meter.mk)}};
    }

    if (json) {
        nlohmann::ordered_json report;
        report["serials"] = serials;
        report["count"] = serials.size();
        report["meterCount"] = orNull(count);
        // Starts as null and turns into an object with the first key assigned, so a scan without a
        // first meter reports null.
        nlohmann::ordered_json meter = nullptr;
        for (const auto& [key, value] : current) meter[std::string(key)] = value;
        report["currentMeter"] = meter;
        report["messages"] = allMessages(controls);
        out << jsonText(report, 2) << '\n';
        return;
    }

    for (const std::string& line : protocolLines(controls)) out << line << '\n';
    std::string listed;
    // The separator is added only once something is listed: 101 and 102 give "101 102". With no
    // serials the string stays empty and its line is dropped.
    for (const std::string& serial : serials) listed += (listed.empty() ? "" : " ") + serial;
    printLabelled(out, "Список приборов", listed);
    printLabelled(out, "Количество приборов на линии", count.value_or(""));
    // Matched to current by index, so a field added there needs its label here at the same place,
    // or the loop reads past the end.
    constexpr std::string_view Labels[] = {"Серийный номер", "Модемный номер", "KTI", "KTU", "MK"};
    for (std::size_t i = 0; i < current.size(); ++i) printLabelled(out, Labels[i], current[i].second);
}

}  // namespace kvelt

namespace kvelt {

// Empty both when nothing was viewed and when the profile could not be read. The first test
// short-circuits, so no read is tried without a view. It reads workspace.profile as it stands, so
// call it before that is loaded with something else.
std::optional<LoadProfile> viewedProfile(const Workspace& workspace, const ViewOutcome& view) {
    LoadProfile profile;
    if (!view.viewed() ||
        readLoadProfile(workspace.profile, workspace.clock, view.shown.withRatios, profile) != ProfileReadStatus::Read)
        return std::nullopt;
    return profile;
}

// A null shown means there is no viewed exchange to report: the fields stay empty and the text
// form prints at most the file line. The profile is used by the JSON form only.
void printViewReport(std::ostream& out, const std::string& file, const ViewedExchange* shown,
                     const HeadlessControls& controls, bool json, const std::optional<LoadProfile>& profile) {
    std::string serial, headerTime, kti, ktu, mk;
    std::array<std::string, 4> readings;
    if (shown) {
        serial = std::to_string(shown->serialNumber);
        // Copied into a string within the same expression, since the view may point into the
        // temporary that formatHeaderTime returns.
        headerTime = std::string(formatHeaderTime(shown->headerTime.data()).view());
        kti = formatRatio(shown->kti);
        ktu = formatRatio(shown->ktu);
        mk = std::to_string(shown->mk);
        for (std::size_t channel = 0; channel < readings.size(); ++channel)
            readings[channel] = formatReading(shown->readings[channel]);
    }

    if (json) {
        nlohmann::ordered_json report;
        report["file"] = file;
        // Unlike in the read report, a missing value is "" here and not null; only the profile
        // becomes null.
        report["serial"] = serial;
        report["headerTime"] = headerTime;
        report["kti"] = kti;
        report["ktu"] = ktu;
        report["mk"] = mk;
        // Without a viewed exchange the state of the ratios checkbox stands in, so the field is a
        // boolean in both cases.
        report["withRatios"] = shown ? shown->withRatios : controls.isChecked(RatiosCheck);
        report["readings"] = shown ? nlohmann::ordered_json(readings) : nlohmann::ordered_json::array({"", "", "", ""});
        report["profile"] = profile ? nlohmann::ordered_json(profileJson(*profile)) : nlohmann::ordered_json(nullptr);
        report["messages"] = allMessages(controls);
        out << jsonText(report, 2) << '\n';
        return;
    }
    printLabelled(out, "Файл обмена", file);
    printLabelled(out, "Номер счетчика", serial);
    printLabelled(out, "Текущее время счетчика", headerTime);
    printLabelled(out, "KTI", kti);
    printLabelled(out, "KTU", ktu);
    printLabelled(out, "MK", mk);
    printLabelled(out, "Акт.энергия потр.", readings[0]);
    printLabelled(out, "Акт.энергия выд.", readings[1]);
    printLabelled(out, "Реакт.энерг.потр.", readings[2]);
    printLabelled(out, "Реакт.энергия выд.", readings[3]);
}

// Text rows are written as the loop goes, while JSON entries are collected and written at the end.
void printRegisterReport(std::ostream& out, const Workspace& workspace, bool json) {
    const MeterRegister& meters = workspace.meterRegister;
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (int16_t i = 0; i < meters.count; ++i) {
        const MeterDescription& entry = meters.entries[i];
        std::string modem = cp1251ToUtf8(modemNumberText(entry));
        // A time of 0 gives an empty text, which becomes null in JSON and "-" in the table.
        std::string lastRead = entry.lastReadTime == 0
                                   ? std::string()
                                   : cp1251ToUtf8(formatShownDateTime(
                                         workspace.clock.toLocal(entry.lastReadTime)));
        // JSON carries the ratios and the last read time as stored, with the shown date beside the
        // latter; the text rows pass the ratios through formatRatio.
        if (json) {
            entries.push_back({{"serial", entry.serialNumber},
                               {"modem", modem},
                               {"kti", entry.kti},
                               {"ktu", entry.ktu},
                               {"mk", entry.mk},
                               {"lastReadTime", entry.lastReadTime},
                               {"lastRead", lastRead.empty() ? nlohmann::ordered_json(nullptr)
                                                             : nlohmann::ordered_json(lastRead)},
                               {"clockDeviation", entry.clockDeviationSec}});
            continue;
        }
        // serial, modem number (- when none), KTI, KTU, MK, last read (- never), deviation
        out << entry.serialNumber << '\t' << (modem.empty() ? "-" : modem) << '\t'
            << formatRatio(entry.kti) << '\t' << formatRatio(entry.ktu) << '\t' << entry.mk
            << '\t' << (lastRead.empty() ? "-" : lastRead) << '\t' << entry.clockDeviationSec
            << '\n';
    }
    // An empty register still prints [] here, whereas the text form prints nothing.
    if (json) out << jsonText(entries, 2) << '\n';
}

}  // namespace kvelt
