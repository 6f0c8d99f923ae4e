#include "app/cli_report.h"

#include <algorithm>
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
#include "ui/meter_batch.h"
#include "files/folders.h"
#include "files/file_messages.h"
#include "poll/poll_record.h"
#include "ui/shown_lists.h"

namespace kvelt {

namespace {

constexpr std::string_view SettingsNotWritten = "Не записан файл *.ini\n"_cp;
constexpr std::string_view VersionSeparator = "   Версия П.О. "_cp;

// The first line of a one-line display list in UTF-8; empty when it has none.
std::string shownLine(const HeadlessControls& controls, ControlId list) {
    if (controls.lineCount(list) == 0) return {};
    return cp1251ToUtf8(controls.line(list, 0));
}

std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

nlohmann::ordered_json orNull(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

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

// List 1021 shows the serial number, the separator and the program version.
std::pair<std::optional<std::string>, std::optional<std::string>> meterIdentity(
    const HeadlessControls& controls) {
    if (controls.lineCount(MeterNumberList) == 0) return {};
    std::string line = controls.line(MeterNumberList, 0);
    std::size_t at = line.find(VersionSeparator);
    if (at == std::string::npos) return {nonEmpty(cp1251ToUtf8(line)), std::nullopt};
    return {cp1251ToUtf8(line.substr(0, at)),
            cp1251ToUtf8(line.substr(at + VersionSeparator.size()))};
}

void printLabelled(std::ostream& out, std::string_view label, const std::string& value) {
    if (!value.empty()) out << label << ": " << value << '\n';
}

}  // namespace

std::string messageLine(std::string_view cp1251Text) { return cp1251ToUtf8(singleLineText(cp1251Text)); }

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

ReadFacts readFacts(const Workspace& workspace, bool pollRan, const HeadlessControls& controls,
                    std::size_t firstCommandMessage) {
    return readFacts(workspace, pollRan, controls.messages(), firstCommandMessage);
}

int readExitStatus(const ReadFacts& facts) {
    if (!facts.pollRan) return ExitStoppedByMessage;
    if (facts.result != PollResult::Success) return static_cast<int>(facts.result);
    return facts.fileNotWritten ? ExitStoppedByMessage : 0;
}

std::vector<std::string> unsavedFiles(const Workspace& workspace, const HeadlessControls& controls,
                                      bool registerSaved) {
    std::vector<std::string> files;
    const std::vector<std::string>& messages = controls.messages();
    if (std::find(messages.begin(), messages.end(), SettingsNotWritten) != messages.end()) {
        PathText settings = pathInFolder(workspace.folders.settingsFolder, SettingsFileName);
        files.push_back(absoluteFilePath(settings.view()));
    }
    if (!registerSaved) files.push_back(absoluteFilePath(workspace.folders.registerFile.view()));
    return files;
}

int scanExitStatus(bool scanned) { return scanned ? 0 : ExitStoppedByMessage; }

void printReadReport(std::ostream& out, const ReadFacts& facts, const HeadlessControls& controls,
                     bool json) {
    auto [serial, version] = meterIdentity(controls);
    std::optional<std::string> meterClock = nonEmpty(shownLine(controls, MeterClockList));
    std::optional<std::string> daysLeft;
    if (facts.pollRan && facts.result == PollResult::Success && !facts.clockOnly)
        daysLeft = cp1251ToUtf8(controls.text(DepthEdit));
    std::optional<std::string> deviation = nonEmpty(shownLine(controls, ClockDeviationList));
    std::optional<std::string> lastRead = nonEmpty(shownLine(controls, LastReadList));

    if (json) {
        nlohmann::ordered_json report;
        report["result"] = facts.pollRan ? nlohmann::ordered_json(facts.result) : nlohmann::ordered_json(nullptr);
        report["resultName"] = facts.pollRan ? nlohmann::ordered_json(pollResultName(facts.result))
                                             : nlohmann::ordered_json(nullptr);
        report["serial"] = orNull(serial);
        report["softwareVersion"] = orNull(version);
        report["meterClock"] = orNull(meterClock);
        nlohmann::ordered_json readings = nlohmann::ordered_json::array();
        for (ControlId list : ReadingLists) readings.push_back(shownLine(controls, list));
        report["readings"] = readings;
        report["protocol"] = protocolLines(controls);
        report["daysLeft"] = orNull(daysLeft);
        report["clockDeviation"] =
            deviation ? nlohmann::ordered_json(readInteger(*deviation)) : nlohmann::ordered_json(nullptr);
        report["lastRead"] = orNull(lastRead);
        report["exchangeFile"] = orNull(facts.exchangeFile);
        report["logFile"] = orNull(facts.logFile);
        report["messages"] = allMessages(controls);
        out << jsonText(report, 2) << '\n';
        return;
    }

    for (const std::string& line : protocolLines(controls)) out << line << '\n';
    printLabelled(out, "Номер счетчика", serial.value_or(""));
    printLabelled(out, "Версия П.О.", version.value_or(""));
    printLabelled(out, "Текущее время счетчика", meterClock.value_or(""));
    printLabelled(out, "Акт.энергия потр.", shownLine(controls, ActiveImportedList));
    printLabelled(out, "Акт.энергия выд.", shownLine(controls, ActiveExportedList));
    printLabelled(out, "Реакт.энерг.потр.", shownLine(controls, ReactiveImportedList));
    printLabelled(out, "Реакт.энергия выд.", shownLine(controls, ReactiveExportedList));
    printLabelled(out, "Глубина чтения (дней)", daysLeft.value_or(""));
    printLabelled(out, "Дата последнего чтения", lastRead.value_or(""));
    printLabelled(out, "Отклонение времени", deviation.value_or(""));
    printLabelled(out, "Файл обмена", facts.exchangeFile.value_or(""));
    printLabelled(out, "Протокол обмена", facts.logFile.value_or(""));
}

void printScanReport(std::ostream& out, const HeadlessControls& controls, bool json) {
    std::vector<std::string> serials;
    for (const std::string& line : controls.lines(MeterList)) serials.push_back(cp1251ToUtf8(line));
    bool hasCurrent = !controls.text(SerialEdit).empty();
    std::string count = cp1251ToUtf8(controls.text(MeterCountEdit));

    if (json) {
        nlohmann::ordered_json report;
        report["serials"] = serials;
        report["count"] = serials.size();
        report["meterCount"] = count.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(count);
        if (hasCurrent) {
            report["currentMeter"] = {
                {"serial", cp1251ToUtf8(controls.text(SerialEdit))},
                {"modem", cp1251ToUtf8(controls.text(ModemEdit))},
                {"kti", cp1251ToUtf8(controls.text(KtiEdit))},
                {"ktu", cp1251ToUtf8(controls.text(KtuEdit))},
                {"mk", cp1251ToUtf8(controls.text(MkEdit))},
            };
        } else {
            report["currentMeter"] = nullptr;
        }
        report["messages"] = allMessages(controls);
        out << jsonText(report, 2) << '\n';
        return;
    }

    for (const std::string& line : protocolLines(controls)) out << line << '\n';
    std::string listed;
    for (const std::string& serial : serials) listed += (listed.empty() ? "" : " ") + serial;
    printLabelled(out, "Список приборов", listed);
    printLabelled(out, "Количество приборов на линии", count);
    if (!hasCurrent) return;
    printLabelled(out, "Серийный номер", cp1251ToUtf8(controls.text(SerialEdit)));
    printLabelled(out, "Модемный номер", cp1251ToUtf8(controls.text(ModemEdit)));
    printLabelled(out, "KTI", cp1251ToUtf8(controls.text(KtiEdit)));
    printLabelled(out, "KTU", cp1251ToUtf8(controls.text(KtuEdit)));
    printLabelled(out, "MK", cp1251ToUtf8(controls.text(MkEdit)));
}

}  // namespace kvelt

namespace kvelt {

std::optional<LoadProfile> viewedProfile(const Workspace& workspace, const HeadlessControls& controls) {
    LoadProfile profile;
    if (readLoadProfile(workspace.profile, workspace.clock, controls.isChecked(RatiosCheck), profile) !=
        ProfileReadStatus::Read)
        return std::nullopt;
    return profile;
}

void printViewReport(std::ostream& out, const std::string& file, const HeadlessControls& controls,
                     bool json, const std::optional<LoadProfile>& profile) {
    std::string serial = shownLine(controls, MeterNumberList);
    std::string headerTime = shownLine(controls, MeterClockList);
    std::string kti = cp1251ToUtf8(controls.text(ViewKtiEdit));
    std::string ktu = cp1251ToUtf8(controls.text(ViewKtuEdit));
    std::string mk = cp1251ToUtf8(controls.text(ViewMkEdit));

    if (json) {
        nlohmann::ordered_json report;
        report["file"] = file;
        report["serial"] = serial;
        report["headerTime"] = headerTime;
        report["kti"] = kti;
        report["ktu"] = ktu;
        report["mk"] = mk;
        report["withRatios"] = controls.isChecked(RatiosCheck);
        nlohmann::ordered_json readings = nlohmann::ordered_json::array();
        for (ControlId list : ReadingLists) readings.push_back(shownLine(controls, list));
        report["readings"] = readings;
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
    printLabelled(out, "Акт.энергия потр.", shownLine(controls, ActiveImportedList));
    printLabelled(out, "Акт.энергия выд.", shownLine(controls, ActiveExportedList));
    printLabelled(out, "Реакт.энерг.потр.", shownLine(controls, ReactiveImportedList));
    printLabelled(out, "Реакт.энергия выд.", shownLine(controls, ReactiveExportedList));
}

void printRegisterReport(std::ostream& out, const Workspace& workspace, bool json) {
    const MeterRegister& meters = workspace.meterRegister;
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (int16_t i = 0; i < meters.count; ++i) {
        const MeterDescription& entry = meters.entries[i];
        std::string modem = cp1251ToUtf8(modemNumberText(entry));
        std::string lastRead = entry.lastReadTime == 0
                                   ? std::string()
                                   : cp1251ToUtf8(formatShownDateTime(
                                         workspace.clock.toLocal(entry.lastReadTime)));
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
    if (json) out << jsonText(entries, 2) << '\n';
}

}  // namespace kvelt
