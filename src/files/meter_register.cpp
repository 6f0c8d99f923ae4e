#include "files/meter_register.h"

#include <algorithm>
#include <cstring>

#include "common/cp1251.h"
#include "files/file_messages.h"
#include "files/file_replacement.h"
#include "files/little_endian.h"

namespace kvelt {

namespace {

constexpr std::size_t EntrySize = MeterDescription::FileSize;
constexpr int64_t TableBytes = int64_t{MeterRegister::Capacity} * EntrySize;
constexpr std::size_t ChunkEntries = 100;  // entries moved per read or write

constexpr std::string_view NotSavedText = "Не удалось записать описания счетчиков"_cp;

void copyModemNumber(char (&destination)[4], std::string_view text) {
    std::memset(destination, 0, sizeof destination);
    std::size_t count = std::min<std::size_t>(text.size(), 2);
    std::memcpy(destination, text.data(), count);
}

void clearTable(MeterRegister& meters) {
    std::fill(std::begin(meters.entries), std::end(meters.entries), MeterDescription{});
    meters.count = 0;
    meters.entriesLeftInFile = 0;
}

// Reads count entries from the file into the table from entry first; false when short.
bool readEntries(FileOps& files, FileOps::Handle file, MeterRegister& meters, int32_t count) {
    uint8_t chunk[ChunkEntries * EntrySize];
    for (int32_t done = 0; done < count;) {
        std::size_t entries = std::min<std::size_t>(ChunkEntries, count - done);
        if (files.readFile(file, chunk, entries * EntrySize) != entries * EntrySize) return false;
        for (std::size_t i = 0; i < entries; ++i) {
            uint8_t bytes[EntrySize];
            std::memcpy(bytes, chunk + i * EntrySize, EntrySize);
            meters.entries[done + i] = decodeMeterDescription(bytes);
        }
        done += static_cast<int32_t>(entries);
    }
    return true;
}

bool writeEntries(FileReplacement& replacement, const MeterRegister& meters) {
    uint8_t chunk[ChunkEntries * EntrySize];
    for (int32_t done = 0; done < meters.count;) {
        std::size_t entries = std::min<std::size_t>(ChunkEntries, meters.count - done);
        for (std::size_t i = 0; i < entries; ++i) {
            uint8_t bytes[EntrySize];
            encodeMeterDescription(meters.entries[done + i], bytes);
            std::memcpy(chunk + i * EntrySize, bytes, EntrySize);
        }
        if (!replacement.write(chunk, entries * EntrySize)) return false;
        done += static_cast<int32_t>(entries);
    }
    return true;
}

// Copies the entries the table had no room for from the old file into the new one.
bool carryOverEntriesLeftInFile(FileOps& files, FileReplacement& replacement,
                                const MeterRegister& meters) {
    if (meters.entriesLeftInFile == 0) return true;
    FileOps::Handle old = replacement.heldFile();
    if (old == FileOps::NoFile || !files.seekTo(old, TableBytes)) return false;
    uint8_t chunk[ChunkEntries * EntrySize];
    for (int32_t done = 0; done < meters.entriesLeftInFile;) {
        std::size_t entries = std::min<std::size_t>(ChunkEntries, meters.entriesLeftInFile - done);
        std::size_t bytes = entries * EntrySize;
        if (files.readFile(old, chunk, bytes) != bytes) return false;
        if (!replacement.write(chunk, bytes)) return false;
        done += static_cast<int32_t>(entries);
    }
    return true;
}

// An empty register leaves no file.
bool removeRegisterFile(const PathText& path, FileOps& files, MessageSink& messages) {
    if (!files.fileExists(path.c_str())) return true;
    FileOps::Handle file = files.openExistingFile(path.c_str());
    if (file == FileOps::NoFile) {
        messages.showMessage(NotSavedText);
        return false;
    }
    files.closeFile(file);
    files.removeFile(path.c_str());
    return true;
}

MeterDescription* findFirst(MeterRegister& meters, int32_t serialNumber) {
    for (int16_t i = 0; i < meters.count; ++i)
        if (meters.entries[i].serialNumber == serialNumber) return &meters.entries[i];
    return nullptr;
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
    FileOps::Handle file = files.openExistingFile(path.c_str());
    if (file == FileOps::NoFile) return;

    int64_t size = files.fileSize(file);
    if (size < 0) {
        files.closeFile(file);
        return;
    }
    int64_t wholeEntries = size / static_cast<int64_t>(EntrySize);
    int32_t loaded = static_cast<int32_t>(std::min<int64_t>(wholeEntries, MeterRegister::Capacity));
    // The bytes of a partial last entry are read too, so that a short read is noticed.
    bool complete = readEntries(files, file, meters, loaded);
    if (complete && wholeEntries <= MeterRegister::Capacity) {
        uint8_t rest[EntrySize];
        std::size_t restSize = static_cast<std::size_t>(size % static_cast<int64_t>(EntrySize));
        complete = files.readFile(file, rest, restSize) == restSize;
    }
    files.closeFile(file);
    if (!complete) {
        clearTable(meters);
        files.removeFile(path.c_str());
        return;
    }
    meters.count = static_cast<int16_t>(loaded);
    if (wholeEntries > MeterRegister::Capacity) {
        meters.entriesLeftInFile = static_cast<int32_t>(wholeEntries - MeterRegister::Capacity);
        showPathMessage(messages,
                        "В файле более 3000 описаний счетчиков; загружены первые 3000, "
                        "остальные остаются в файле без изменений: "_cp,
                        path.view());
    }
}

bool saveRegister(const MeterRegister& meters, const Folders& folders, FileOps& files,
                  MessageSink& messages) {
    const PathText& path = folders.registerFile;
    if (meters.count == 0 && meters.entriesLeftInFile == 0)
        return removeRegisterFile(path, files, messages);

    FileReplacement replacement(files, path);
    if (!replacement.open()) {
        messages.showMessage(NotSavedText);
        return false;
    }
    if (writeEntries(replacement, meters)) carryOverEntriesLeftInFile(files, replacement, meters);
    bool saved = replacement.finish() == FileReplacement::Replaced;
    if (!saved) messages.showMessage(NotSavedText);
    return saved;
}

MeterDescription* findBySerial(MeterRegister& meters, int32_t serialNumber) {
    return findFirst(meters, serialNumber);
}

const MeterDescription* findBySerial(const MeterRegister& meters, int32_t serialNumber) {
    return findFirst(const_cast<MeterRegister&>(meters), serialNumber);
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
    return {Added, &entry};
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
