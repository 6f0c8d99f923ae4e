#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>
#include <string_view>

#include "common/cp1251.h"

#include "common/file_ops.h"
#include "common/message_sink.h"
#include "files/folders.h"

namespace kvelt {

// One known meter, stored as 28 bytes in kvebaza.kvb.
struct MeterDescription {
    static constexpr std::size_t FileSize = 28;

    int32_t serialNumber = 0;
    char modemNumber[4] = {};  // one or two characters and a zero; empty = not set
    float kti = 0.0f;
    float ktu = 0.0f;
    int32_t mk = 0;
    int32_t lastReadTime = 0;       // calendar seconds; 0 = profile never read
    int32_t clockDeviationSec = 0;  // found at the last successful poll
};

void encodeMeterDescription(const MeterDescription& entry,
                            uint8_t (&bytes)[MeterDescription::FileSize]);
MeterDescription decodeMeterDescription(const uint8_t (&bytes)[MeterDescription::FileSize]);

inline constexpr std::string_view RegisterFullText = "Превышено максимальное число приборов (3000)"_cp;

// The table of known meters, in the order they were added.
struct MeterRegister {
    static constexpr int16_t Capacity = 3000;

    MeterDescription entries[Capacity];
    int16_t count = 0;

    // Whole entries the file held beyond the table's 3000 when it was last read. They stay
    // in the file: a save carries them over.
    int32_t entriesLeftInFile = 0;

    // The table as the file held it when last read or written. What differs from it is this
    // run's own work, which a save applies to the file as it is then.
    MeterDescription stored[Capacity];
    int16_t storedCount = 0;

    // A file that exists but could not be read is never written or removed during the run.
    bool fileUnreadable = false;
    // The file held bytes that are no whole entry, or none at all: the next save tidies it.
    bool fileUntidy = false;

    // How long a file held by another program is waited for, at load and at save.
    int32_t heldFileWaitMs = 2000;
};

// Start-up: the table from the register file (Folders::registerFile), opened for reading
// only. No file: empty, silently. A file that another program is saving is waited for a
// while; one that still cannot be read, or reads short, leaves the register empty and the
// file untouched for the whole run, and the operator is told. A file of more than 3000
// entries: the first 3000 are loaded and the operator is told that the rest stay in the
// file untouched.
void loadRegister(MeterRegister& meters, const Folders& folders, FileOps& files,
                  MessageSink& messages);

// Writes this run's changes (entries added, removed, fields changed, reads recorded) into
// the file as it is now: the file is read again while no other program may save it (and a
// program that holds it, for reading too, is waited for a while), the changes are applied by
// serial number, and the result replaces it. Afterwards the table holds that result, so
// another program's work in the same folder is never undone and becomes visible here.
// The file is replaced only when all of it has reached the disk; an empty result removes
// the file. A file that was unreadable at start-up is left alone.
// Message on failure: "Не удалось записать описания счетчиков". True when nothing of the
// run is lost (saved, or nothing to save).
bool saveRegister(MeterRegister& meters, const Folders& folders, FileOps& files,
                  MessageSink& messages);

// True when the table differs from what the file held when last read or written.
bool hasUnsavedChanges(const MeterRegister& meters);

// The first entry in use with that serial number, or nullptr.
MeterDescription* findBySerial(MeterRegister& meters, int32_t serialNumber);
const MeterDescription* findBySerial(const MeterRegister& meters, int32_t serialNumber);

// The serial numbers of the entries in use, in table order.
std::vector<int32_t> registerSerials(const MeterRegister& meters);

enum class AddResult : uint8_t { Added, Full };
struct AddedEntry {
    AddResult result = AddResult::Full;
    MeterDescription* entry = nullptr;  // the new entry when Added
};

// Appends a new entry: KTI 1.0, KTU 1.0, MK 1, never read, deviation 0, the given modem
// number (at most two characters are kept). Full, and nothing changed, when 3000 entries
// are in use.
AddedEntry addEntry(MeterRegister& meters, int32_t serialNumber, std::string_view modemNumber);

// One change of an entry: a field and its value.
struct EntryUpdate {
    enum Field : uint8_t { ModemNumber, Kti, Ktu, Mk, ClockDeviation, LastRead };

    Field field = ModemNumber;
    char modemNumber[3] = {};
    float ratio = 0.0f;
    int32_t number = 0;        // MK, or the last read time
    int32_t deviationSec = 0;

    static EntryUpdate modem(std::string_view text);  // at most two characters are kept
    static EntryUpdate kti(float value);
    static EntryUpdate ktu(float value);
    static EntryUpdate mk(int32_t value);
    static EntryUpdate clockDeviation(int32_t seconds);
    static EntryUpdate lastRead(int32_t lastReadTime, int32_t deviationSeconds);
};

// Applies the change to the first entry with that serial number; nothing when there is none.
void updateEntry(MeterRegister& meters, int32_t serialNumber, const EntryUpdate& update);

// Removes the first entry with that serial number, closing the gap; nothing when none.
void removeEntry(MeterRegister& meters, int32_t serialNumber);

// KTI 0.0 -> 1.0, KTU 0.0 -> 1.0, MK 0 -> 1.
void fillZeroRatios(MeterDescription& entry);

// A modem number as a text of at most two characters.
std::string_view modemNumberText(const MeterDescription& entry);

}  // namespace kvelt
