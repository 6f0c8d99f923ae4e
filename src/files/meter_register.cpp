#include "files/meter_register.h"

#include <algorithm>
#include <vector>
#include <cstring>

#include "common/cp1251.h"
#include "files/file_messages.h"
#include "files/file_replacement.h"
#include "files/shared_file_lock.h"
#include "common/little_endian.h"

namespace kvelt {

namespace {

constexpr std::size_t EntrySize = MeterDescription::FileSize;
constexpr int64_t TableBytes = int64_t{MeterRegister::Capacity} * EntrySize;
constexpr std::size_t ChunkEntries = 100;  // entries moved per read or write

constexpr std::string_view NotSavedText = "Не удалось записать описания счетчиков"_cp;
constexpr std::string_view NotReadText = "Не прочитан файл "_cp;
constexpr std::string_view UnreadableTail =
    "\n\rСписок приборов загружен пустым; файл не будет изменен до конца работы."_cp;
constexpr std::string_view UnreadBeforeSaveText = ": не прочитан файл "_cp;
constexpr std::string_view NotRemovedText = "Не удален файл "_cp;

void copyModemNumber(char (&destination)[4], std::string_view text) {
    std::memset(destination, 0, sizeof destination);
    std::size_t count = std::min<std::size_t>(text.size(), 2);
    std::memcpy(destination, text.data(), count);
}

void clearTable(MeterRegister& meters) {
    std::fill(std::begin(meters.entries), std::end(meters.entries), MeterDescription{});
    meters.count = 0;
    meters.entriesLeftInFile = 0;
    meters.storedCount = 0;
    meters.fileUnreadable = false;
    meters.fileUntidy = false;
}

// Remembers the table as the file now holds it.
void markStored(MeterRegister& meters) {
    std::copy(meters.entries, meters.entries + meters.count, meters.stored);
    meters.storedCount = meters.count;
}

// Reads count entries from the file into the table from entry first; false when short.
bool readEntries(FileOps& files, FileOps::Handle file, MeterDescription* table, int64_t count) {
    uint8_t chunk[ChunkEntries * EntrySize];
    for (int64_t done = 0; done < count;) {
        std::size_t entries = static_cast<std::size_t>(std::min<int64_t>(ChunkEntries, count - done));
        if (files.readFile(file, chunk, entries * EntrySize) != entries * EntrySize) return false;
        for (std::size_t i = 0; i < entries; ++i) {
            uint8_t bytes[EntrySize];
            std::memcpy(bytes, chunk + i * EntrySize, EntrySize);
            table[done + static_cast<int64_t>(i)] = decodeMeterDescription(bytes);
        }
        done += static_cast<int64_t>(entries);
    }
    return true;
}

bool writeEntries(FileReplacement& replacement, const std::vector<MeterDescription>& table) {
    uint8_t chunk[ChunkEntries * EntrySize];
    for (std::size_t done = 0; done < table.size();) {
        std::size_t entries = std::min<std::size_t>(ChunkEntries, table.size() - done);
        for (std::size_t i = 0; i < entries; ++i) {
            uint8_t bytes[EntrySize];
            encodeMeterDescription(table[done + i], bytes);
            std::memcpy(chunk + i * EntrySize, bytes, EntrySize);
        }
        if (!replacement.write(chunk, entries * EntrySize)) return false;
        done += entries;
    }
    return true;
}

// Every whole entry of the file being replaced, beyond the table's 3000 too; NoFile gives
// none. False when the file reads short.
bool readWholeFile(FileOps& files, FileOps::Handle file, std::vector<MeterDescription>& table) {
    table.clear();
    if (file == FileOps::NoFile) return true;
    int64_t size = files.fileSize(file);
    if (size < 0 || !files.seekTo(file, 0)) return false;
    table.resize(static_cast<std::size_t>(size / static_cast<int64_t>(EntrySize)));
    return readEntries(files, file, table.data(), static_cast<int64_t>(table.size()));
}

template <typename Table>
auto firstWithSerial(Table& table, std::size_t count, int32_t serialNumber) -> decltype(&table[0]) {
    for (std::size_t i = 0; i < count; ++i)
        if (table[i].serialNumber == serialNumber) return &table[i];
    return nullptr;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Applies to target every field in which changed differs from before.
void applyFieldChanges(MeterDescription& target, const MeterDescription& before,
                       const MeterDescription& changed) {
    if (modemNumberText(changed) != modemNumberText(before))
        copyModemNumber(target.modemNumber, modemNumberText(changed));
    if (!sameBits(changed.kti, before.kti)) target.kti = changed.kti;
    if (!sameBits(changed.ktu, before.ktu)) target.ktu = changed.ktu;
    if (changed.mk != before.mk) target.mk = changed.mk;
    if (changed.lastReadTime != before.lastReadTime) target.lastReadTime = changed.lastReadTime;
    if (changed.clockDeviationSec != before.clockDeviationSec)
        target.clockDeviationSec = changed.clockDeviationSec;
}

// This run's changes, applied to the file's entries by serial number: an entry removed here
// is removed there; a field changed here is changed there; an entry added here is added at
// the end (or, when another program added the same meter meanwhile, gets the fields set
// here). An entry another program removed stays removed. Everything else in the file (the
// other programs' work) is kept as it is.
void applyChanges(std::vector<MeterDescription>& file, const MeterRegister& meters) {
    const auto stored = static_cast<std::size_t>(meters.storedCount);
    const auto count = static_cast<std::size_t>(meters.count);
    for (std::size_t i = 0; i < stored; ++i) {
        int32_t serial = meters.stored[i].serialNumber;
        if (firstWithSerial(meters.entries, count, serial) != nullptr) continue;
        if (MeterDescription* gone = firstWithSerial(file, file.size(), serial))
            file.erase(file.begin() + (gone - file.data()));
    }
    for (std::size_t i = 0; i < count; ++i) {
        const MeterDescription& entry = meters.entries[i];
        if (firstWithSerial(meters.entries, i, entry.serialNumber) != nullptr) continue;
        const MeterDescription* before = firstWithSerial(meters.stored, stored, entry.serialNumber);
        MeterDescription* target = firstWithSerial(file, file.size(), entry.serialNumber);
        if (before == nullptr && target == nullptr) {
            file.push_back(entry);
        } else if (target != nullptr) {
            MeterDescription fresh;
            fresh.serialNumber = entry.serialNumber;
            fresh.kti = 1.0f;
            fresh.ktu = 1.0f;
            fresh.mk = 1;
            applyFieldChanges(*target, before != nullptr ? *before : fresh, entry);
        }
    }
}

// The table takes the register as saved: its first 3000 entries.
void takeSaved(MeterRegister& meters, const std::vector<MeterDescription>& file) {
    std::size_t inTable = std::min<std::size_t>(file.size(), MeterRegister::Capacity);
    std::copy(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(inTable), meters.entries);
    meters.count = static_cast<int16_t>(inTable);
    meters.entriesLeftInFile = static_cast<int32_t>(file.size() - inTable);
    meters.fileUntidy = false;
    markStored(meters);
}

MeterDescription* findFirst(MeterRegister& meters, int32_t serialNumber) {
    return firstWithSerial(meters.entries, static_cast<std::size_t>(meters.count), serialNumber);
}

}  // namespace

void encodeMeterDescription(const MeterDescription& entry,
                            uint8_t (&bytes)[MeterDescription::FileSize]) {
    putInt32(bytes + 0, entry.serialNumber);
    std::memcpy(bytes + 4, entry.modemNumber, 4);
    putFloat(bytes + 8, entry.kti);
    putFloat(bytes + 12, entry.ktu);
    putInt32(bytes + 16, entry.mk);
    putInt32(bytes + 20, entry.lastReadTime);
    putInt32(bytes + 24, entry.clockDeviationSec);
}

MeterDescription decodeMeterDescription(const uint8_t (&bytes)[MeterDescription::FileSize]) {
    MeterDescription entry;
    entry.serialNumber = getInt32(bytes + 0);
    std::memcpy(entry.modemNumber, bytes + 4, 4);
    entry.kti = getFloat(bytes + 8);
    entry.ktu = getFloat(bytes + 12);
    entry.mk = getInt32(bytes + 16);
    entry.lastReadTime = getInt32(bytes + 20);
    entry.clockDeviationSec = getInt32(bytes + 24);
    return entry;
}

void loadRegister(MeterRegister& meters, const Folders& folders, FileOps& files,
                  MessageSink& messages) {
    clearTable(meters);
    const PathText& path = folders.registerFile;
    if (!path.usable() || !files.fileExists(path.c_str())) return;
    // Not while another program saves: its re-read and rename come first.
    SharedFileLock lock(files, path);
    FileOps::Handle file = lock.openToLoad(meters.heldFileWaitMs);
    int64_t size = file == FileOps::NoFile ? -1 : files.fileSize(file);
    bool complete = size >= 0;
    int64_t wholeEntries = complete ? size / static_cast<int64_t>(EntrySize) : 0;
    int32_t loaded = static_cast<int32_t>(std::min<int64_t>(wholeEntries, MeterRegister::Capacity));
    // The bytes of a partial last entry are read too, so that a short read is noticed.
    if (complete) complete = readEntries(files, file, meters.entries, loaded);
    if (complete && wholeEntries <= MeterRegister::Capacity) {
        uint8_t rest[EntrySize];
        std::size_t restSize = static_cast<std::size_t>(size % static_cast<int64_t>(EntrySize));
        complete = files.readFile(file, rest, restSize) == restSize;
    }
    files.closeFile(file);
    if (!complete) {
        // Our own saves are whole or not at all, so a file that cannot be read whole is
        // another's, or the disk's fault: it is kept as it is for the whole run.
        clearTable(meters);
        meters.fileUnreadable = true;
        showPathMessage(messages, NotReadText, path.view(), UnreadableTail);
        return;
    }
    meters.count = static_cast<int16_t>(loaded);
    meters.fileUntidy = size % static_cast<int64_t>(EntrySize) != 0 || size == 0;
    markStored(meters);
    if (wholeEntries > MeterRegister::Capacity) {
        meters.entriesLeftInFile = static_cast<int32_t>(wholeEntries - MeterRegister::Capacity);
        showPathMessage(messages,
                        "В файле более 3000 описаний счетчиков; загружены первые 3000, "
                        "остальные остаются в файле без изменений: "_cp,
                        path.view());
    }
}

bool saveRegister(MeterRegister& meters, const Folders& folders, FileOps& files,
                  MessageSink& messages) {
    // Told at start-up: nothing of this run reaches a file that could not be read.
    if (meters.fileUnreadable) return !hasUnsavedChanges(meters);
    // A run that changed nothing leaves the file as it is (and works with a read-only one).
    if (!hasUnsavedChanges(meters) && !meters.fileUntidy) return true;
    const PathText& path = folders.registerFile;
    // Held from the re-read to the rename: two programs' saves, the first ones included,
    // come one after the other, each applied to what the other left.
    SharedFileLock lock(files, path);
    FileReplacement replacement(files, path);
    if (!lock.openToSave(replacement, meters.heldFileWaitMs)) {
        messages.showMessage(NotSavedText);
        return false;
    }
    std::vector<MeterDescription> file;
    if (!readWholeFile(files, replacement.heldFile(), file)) {
        // The path goes last: it is shown converted to the code page of the messages.
        std::string text = std::string(NotSavedText) + std::string(UnreadBeforeSaveText);
        showPathMessage(messages, text, path.view());
        return false;
    }
    applyChanges(file, meters);

    if (file.empty()) {
        // An empty register leaves no file; removed while still held.
        if (replacement.heldFile() != FileOps::NoFile && !files.removeFile(path.c_str())) {
            showPathMessage(messages, NotRemovedText, path.view());
            return false;
        }
        takeSaved(meters, file);
        return true;
    }
    writeEntries(replacement, file);
    if (replacement.finish() != FileReplacement::Replaced) {
        messages.showMessage(NotSavedText);
        return false;
    }
    takeSaved(meters, file);
    return true;
}

bool hasUnsavedChanges(const MeterRegister& meters) {
    if (meters.count != meters.storedCount) return true;
    for (int16_t i = 0; i < meters.count; ++i) {
        uint8_t now[EntrySize];
        uint8_t stored[EntrySize];
        encodeMeterDescription(meters.entries[i], now);
        encodeMeterDescription(meters.stored[i], stored);
        if (std::memcmp(now, stored, EntrySize) != 0) return true;
    }
    return false;
}

MeterDescription* findBySerial(MeterRegister& meters, int32_t serialNumber) {
    return findFirst(meters, serialNumber);
}

const MeterDescription* findBySerial(const MeterRegister& meters, int32_t serialNumber) {
    return findFirst(const_cast<MeterRegister&>(meters), serialNumber);
}

std::vector<int32_t> registerSerials(const MeterRegister& meters) {
    std::vector<int32_t> serials;
    for (int i = 0; i < meters.count; ++i) serials.push_back(meters.entries[i].serialNumber);
    return serials;
}

AddedEntry addEntry(MeterRegister& meters, int32_t serialNumber, std::string_view modemNumber) {
    if (meters.count >= MeterRegister::Capacity) return {};
    MeterDescription& entry = meters.entries[meters.count];
    entry = MeterDescription{};
    entry.serialNumber = serialNumber;
    copyModemNumber(entry.modemNumber, modemNumber);
    entry.kti = 1.0f;
    entry.ktu = 1.0f;
    entry.mk = 1;
    ++meters.count;
    return {AddResult::Added, &entry};
}

EntryUpdate EntryUpdate::modem(std::string_view text) {
    EntryUpdate update;
    update.field = ModemNumber;
    std::memcpy(update.modemNumber, text.data(), std::min<std::size_t>(text.size(), 2));
    return update;
}

EntryUpdate EntryUpdate::kti(float value) {
    EntryUpdate update;
    update.field = Kti;
    update.ratio = value;
    return update;
}

EntryUpdate EntryUpdate::ktu(float value) {
    EntryUpdate update;
    update.field = Ktu;
    update.ratio = value;
    return update;
}

EntryUpdate EntryUpdate::mk(int32_t value) {
    EntryUpdate update;
    update.field = Mk;
    update.number = value;
    return update;
}

EntryUpdate EntryUpdate::clockDeviation(int32_t seconds) {
    EntryUpdate update;
    update.field = ClockDeviation;
    update.deviationSec = seconds;
    return update;
}

EntryUpdate EntryUpdate::lastRead(int32_t lastReadTime, int32_t deviationSeconds) {
    EntryUpdate update;
    update.field = LastRead;
    update.number = lastReadTime;
    update.deviationSec = deviationSeconds;
    return update;
}

void updateEntry(MeterRegister& meters, int32_t serialNumber, const EntryUpdate& update) {
    MeterDescription* entry = findFirst(meters, serialNumber);
    if (entry == nullptr) return;
    switch (update.field) {
    case EntryUpdate::ModemNumber:
        copyModemNumber(entry->modemNumber, {update.modemNumber, strnlen(update.modemNumber, 2)});
        break;
    case EntryUpdate::Kti: entry->kti = update.ratio; break;
    case EntryUpdate::Ktu: entry->ktu = update.ratio; break;
    case EntryUpdate::Mk: entry->mk = update.number; break;
    case EntryUpdate::ClockDeviation: entry->clockDeviationSec = update.deviationSec; break;
    case EntryUpdate::LastRead:
        entry->lastReadTime = update.number;
        entry->clockDeviationSec = update.deviationSec;
        break;
    }
}

void removeEntry(MeterRegister& meters, int32_t serialNumber) {
    MeterDescription* entry = findFirst(meters, serialNumber);
    if (entry == nullptr) return;
    MeterDescription* end = meters.entries + meters.count;
    std::copy(entry + 1, end, entry);
    --meters.count;
}

void fillZeroRatios(MeterDescription& entry) {
    if (entry.kti == 0.0f) entry.kti = 1.0f;
    if (entry.ktu == 0.0f) entry.ktu = 1.0f;
    if (entry.mk == 0) entry.mk = 1;
}

std::string_view modemNumberText(const MeterDescription& entry) {
    return {entry.modemNumber, strnlen(entry.modemNumber, 2)};
}

}  // namespace kvelt
