/*
 * Turns the text of a small NAME=VALUE file into a port table plus a list of refused lines, and
 * writes devices back without disturbing the rest of the text. Reading and rewriting share the
 * same helpers for splitting lines and recognising keys, so both agree on which line belongs to
 * which port. The reader goes from opening through a size check to decoding; the writer takes the
 * old text from the replacement's held file, edits it in memory and hands over the whole result.
 * Parsing itself touches no file, and faults come back as data rather than stopping it.
 */
#include "files/ports_file.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "files/file_replacement.h"
#include "files/retry_while_held.h"

namespace kvelt {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// Compared exactly, unlike the COM part of a key: "com2.allowance-ms" is known,
// "COM2.ALLOWANCE-MS" is not.
constexpr std::string_view AllowanceKey = ".allowance-ms";
// The dialog's save holds the file only for the moment of its rename.
constexpr int32_t HeldWaitMs = 500;

// The result is a view into the caller's text. LF is not trimmed, so callers cut it off first; a
// CR goes only from the end.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string_view withoutByteOrderMark(std::string_view text) {
    if (text.starts_with(ByteOrderMark)) text.remove_prefix(ByteOrderMark.size());
    return text;
}

// `upper` must hold capital letters only: clearing bit 0x20 turns 'c' (0x63) into 'C' (0x43), and
// the comparison is then exact.
bool equalIgnoringCase(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((text[i] & ~0x20) != upper[i]) return false;
    return true;
}

// What a line's key names: a port's device or its allowance.
struct LineKey {
    int port = 0;  // 1..4, 0 for a key not known
    bool allowance = false;
};

LineKey keyOf(std::string_view key) {
    LineKey parsed;
    if (key.ends_with(AllowanceKey)) {
        parsed.allowance = true;
        key.remove_suffix(AllowanceKey.size());
    }
    // The length test leaves exactly one character after COM, so "COM10" stays port 0. The prefix
    // is rebuilt in capitals, so "com2" is looked up as "COM2".
    if (key.size() == 4 && equalIgnoringCase(key.substr(0, 3), "COM")) parsed.port = portNumber("COM" + std::string(key.substr(3)));
    return parsed;
}

// True only when the whole text is a number in range: "80" passes, "80ms" stops at the 'm' and
// fails, "100000" is over the limit. `value` may have been changed even when the result is false.
bool readAllowance(std::string_view text, uint32_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && text.front() != '+' && error == std::errc() && end == text.data() + text.size() &&
           value <= MaxAllowanceMs;
}

// A line split at its first '=', each side trimmed; none without '='.
struct Assignment {
    std::string_view key;
    std::string_view value;
};

std::optional<Assignment> assignmentOf(std::string_view line) {
    // Only the first '=' splits, so a device text may contain further ones.
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return Assignment{trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1))};
}

// Calls visit(number, line) for each line of text, number from 1; line with its LF, if any.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
    for (int number = 1; !text.empty(); ++number) {
        std::size_t end = text.find('\n');
        // The LF stays with its line so that a rewrite can copy lines unchanged; "a\nb" gives
        // "a\n" and then "b". A final LF adds no empty line after it.
        std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        visit(number, line);
    }
}

std::string assignmentLine(int index, const std::string& device) {
    return "COM" + std::to_string(index + 1) + "=" + device + "\n";
}

}  // namespace

PortsFile decodePortsFile(std::string_view text) {
    PortsFile file;
    file.state = PortsFileState::Read;
    // Where each port's device and allowance were last set, to name a line a later one overrides.
    struct Setting {
        int line = 0;
        std::string text;
    };
    // First index: port number less one. Second index: 0 for the device, 1 for the allowance, so
    // setting one never counts as repeating the other.
    std::array<std::array<Setting, 2>, PortNameCount> setAt;
    forEachLine(withoutByteOrderMark(text), [&](int number, std::string_view raw) {
        std::string_view line = trimmed(raw.ends_with('\n') ? raw.substr(0, raw.size() - 1) : raw);
        if (line.empty() || line.front() == '#') return;
        PortsFileWarning warning{number, std::string(line)};
        std::optional<Assignment> assignment = assignmentOf(line);
        LineKey key = assignment ? keyOf(assignment->key) : LineKey{};
        uint32_t allowance = 0;
        // The tests run from name to value, and the first that fails names the fault: "COM9=" is
        // reported as an unknown name, not as a missing value.
        if (!assignment) {
            warning.fault = PortsLineFault::NotAssignment;
        } else if (key.port == 0) {
            warning.fault = PortsLineFault::UnknownName;
        } else if (assignment->value.empty()) {
            warning.fault = PortsLineFault::NoValue;
        } else if (key.allowance && !readAllowance(assignment->value, allowance)) {
            warning.fault = PortsLineFault::BadAllowance;
        } else if (DeviceTextFault fault = DeviceTextFault::None;
                   !key.allowance && !serverAddressOf(assignment->value, fault) && fault != DeviceTextFault::None) {
            warning.fault = PortsLineFault::BadDevice;
            warning.deviceFault = fault;
        } else {
            Setting& earlier = setAt[key.port - 1][key.allowance ? 1 : 0];
            if (earlier.line != 0)
                file.warnings.push_back({earlier.line, earlier.text, PortsLineFault::SetAgain, DeviceTextFault::None, number});
            earlier = {number, std::string(line)};
            if (key.allowance) file.table.allowanceMs[key.port - 1] = allowance;
            else file.table.devices[key.port - 1] = std::string(assignment->value);
            return;
        }
        file.warnings.push_back(std::move(warning));
    });
    std::stable_sort(file.warnings.begin(), file.warnings.end(),
                     [](const PortsFileWarning& a, const PortsFileWarning& b) { return a.line < b.line; });
    return file;
}

std::string encodePortsFile(const PortsConfig& table) {
    std::string text = "# Which device each port name of the window means (written by kvelt).\n";
    for (int i = 0; i < PortNameCount; ++i) {
        if (!table.devices[i].empty()) text += assignmentLine(i, table.devices[i]);
        // Tests whether an allowance is set, not its value, so an allowance of 0 is written too.
        if (table.allowanceMs[i])
            text += "COM" + std::to_string(i + 1) + std::string(AllowanceKey) + "=" +
                    std::to_string(*table.allowanceMs[i]) + "\n";
    }
    return text;
}

std::string updatedPortsFile(std::string_view oldText, const std::array<std::string, PortNameCount>& devices) {
    // A missing or blank old file gets the heading line as well. A file of line breaks alone does
    // not count as blank here, since LF is not trimmed.
    if (trimmed(withoutByteOrderMark(oldText)).empty()) {
        PortsConfig table;
        table.devices = devices;
        return encodePortsFile(table);
    }
    std::string text(oldText.starts_with(ByteOrderMark) ? ByteOrderMark : "");
    std::array<bool, PortNameCount> written{};
    forEachLine(withoutByteOrderMark(oldText), [&](int, std::string_view line) {
        std::string_view content = trimmed(line.ends_with('\n') ? line.substr(0, line.size() - 1) : line);
        std::optional<Assignment> assignment = content.starts_with('#') ? std::nullopt : assignmentOf(content);
        LineKey key = assignment ? keyOf(assignment->key) : LineKey{};
        // Allowance lines are copied along with comments and unknown lines. A missing final LF is
        // added, otherwise the next line written would run on from this one.
        if (key.port == 0 || key.allowance) {
            text += line;
            if (!line.ends_with('\n')) text += '\n';
            return;
        }
        // Only the key matters, so a device line with a faulty value is replaced too. With COM1
        // becoming "c", the lines COM1=a, #x, COM1=b turn into COM1=c, #x.
        if (!written[key.port - 1] && !devices[key.port - 1].empty())
            text += assignmentLine(key.port - 1, devices[key.port - 1]);
        // Set even when the device is empty, so that repeated lines of the port are dropped as
        // well.
        written[key.port - 1] = true;
    });
    // Ports that had no device line in the old text are added at the end, in port order.
    for (int i = 0; i < PortNameCount; ++i)
        if (!written[i] && !devices[i].empty()) text += assignmentLine(i, devices[i]);
    return text;
}

PortsFile readPortsFile(FileOps& files, const std::string& path) {
    PortsFile file;
    PathText target(path);
    if (!target.usable()) {
        file.state = PortsFileState::Unreadable;
        return file;
    }
    FileOps::Handle handle = FileOps::NoFile;
    // The callback returns true to stop waiting: either the file is open, or it failed for a
    // reason that waiting will not cure.
    retryWhileHeld(HeldWaitMs, [&] {
        handle = files.openForReading(target.c_str());
        return handle != FileOps::NoFile || !files.heldByAnother(target.c_str());
    });
    if (handle == FileOps::NoFile) {
        if (!files.nameTaken(target.c_str())) file.state = PortsFileState::Absent;
        else file.state = files.fileExists(target.c_str()) ? PortsFileState::Unreadable : PortsFileState::NotRegular;
        return file;
    }
    int64_t size = files.fileSize(handle);
    std::string text;
    // The size is checked before any memory is taken for it. The second resize cuts the text to
    // the bytes that arrived, so no zero filling reaches the decoder.
    if (size >= 0 && static_cast<uint64_t>(size) <= PortsFileSizeLimit) {
        text.resize(static_cast<std::size_t>(size));
        text.resize(files.readFile(handle, text.data(), text.size()));
    }
    files.closeFile(handle);
    if (size < 0) file.state = PortsFileState::Unreadable;
    else if (static_cast<uint64_t>(size) > PortsFileSizeLimit) file.state = PortsFileState::TooLarge;
    else file = decodePortsFile(text);
    return file;
}

// `files` is captured by reference and must outlive the returned function; the path is kept inside
// it.
std::function<PortsConfig()> portsTableOf(FileOps& files, std::string path) {
    return [&files, path = std::move(path)] { return readPortsFile(files, path).table; };
}

FileResult savePortDevices(FileOps& files, const std::string& path,
                           const std::array<std::string, PortNameCount>& devices) {
    PathText target(path);
    if (!target.usable()) return {FileResult::NotOpened};
    FileReplacement replacement(files, target);
    if (!replacement.open()) return {FileResult::NotOpened};
    std::string oldText;
    if (FileOps::Handle held = replacement.heldFile(); held != FileOps::NoFile) {
        // A file too large to be a ports file is not taken apart and rewritten.
        int64_t size = files.fileSize(held);
        if (size < 0 || static_cast<uint64_t>(size) > PortsFileSizeLimit || !files.seekTo(held, 0))
            return {FileResult::NotOpened};
        oldText.resize(static_cast<std::size_t>(size));
        // A short read ends the save, because text rebuilt from part of the file would lose its
        // remaining lines.
        if (files.readFile(held, oldText.data(), oldText.size()) != oldText.size()) return {FileResult::NotOpened};
    }
    std::string text = updatedPortsFile(oldText, devices);
    replacement.write(text.data(), text.size());
    // The outcome of the whole save is judged here: anything but Replaced is reported as
    // NotWritten.
    return {replacement.finish() == FileReplacement::Replaced ? FileResult::Written : FileResult::NotWritten};
}

std::string portsFileWarningText(const PortsFileWarning& warning) {
    std::string text = "line " + std::to_string(warning.line) + ": " + warning.text + ": ";
    switch (warning.fault) {
        case PortsLineFault::NotAssignment: text += "not NAME=VALUE"; break;
        case PortsLineFault::UnknownName: text += "not COM1..COM4 or COMn.allowance-ms"; break;
        case PortsLineFault::NoValue: text += "no value"; break;
        case PortsLineFault::BadAllowance:
            text += "the allowance must be a whole number of milliseconds from 0 to " + std::to_string(MaxAllowanceMs);
            break;
        case PortsLineFault::BadDevice: text += deviceTextFaultText(warning.deviceFault); break;
        case PortsLineFault::SetAgain: text += "set again on line " + std::to_string(warning.laterLine) + ", which counts"; break;
    }
    return text + "; ignored";
}

std::string_view portsFileStateText(PortsFileState state) {
    switch (state) {
        case PortsFileState::Absent:
        case PortsFileState::Read: return "";
        case PortsFileState::NotRegular: return "not a regular file; ignored";
        case PortsFileState::TooLarge: return "larger than 64 KiB, no ports file; ignored";
        case PortsFileState::Unreadable: return "cannot be read; ignored";
    }
    return "";
}

}  // namespace kvelt
