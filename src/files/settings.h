#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/file_ops.h"
#include "common/message_sink.h"
#include "files/folders.h"

namespace kvelt {

// The operator's poll parameters, kept between runs as the 112 bytes of kvelt.ini.
struct SettingsRecord {
    static constexpr std::size_t FileSize = 112;
    static constexpr std::size_t WorkFolderSize = 80;  // 79 characters and a zero byte

    int32_t reservedA = 0;            // written back unchanged
    int32_t correctionAllowed = 1;    // box 1008
    int32_t minCorrectionSec = 5;     // edit 1010
    int32_t maxCorrectionSec = 1200;  // edit 1014
    int32_t reservedB = 1;
    int32_t depthDays = 30;           // edit 1006
    int32_t portIndex = 0;            // 0..3: COM1..COM4
    int32_t speedIndex = 1;           // 0..2: 9600, 19200, 115200 Bd
    char workFolder[WorkFolderSize] = {};  // code page 1251, zero-terminated; empty = none
};

// The file image, little-endian, field by field.
void encodeSettings(const SettingsRecord& record, uint8_t (&bytes)[SettingsRecord::FileSize]);
// A stored work folder without its zero byte is taken as its first 79 characters.
SettingsRecord decodeSettings(const uint8_t (&bytes)[SettingsRecord::FileSize]);

// What became of kvelt.ini in this run, beside the record itself.
struct SettingsFileState {
    // The file was there at start-up but could not be read whole: the defaults stand, the
    // operator was told, and nothing is saved over the file in this run.
    bool unreadable = false;
    // A save of this run did not reach the file.
    bool saveFailed = false;
    // How long a file that another program is saving is waited for, at load and at save.
    int32_t heldFileWaitMs = 2000;
};

// Start-up: defaults, then the file kvelt.ini of the start folder when there is one, then
// the start-up limits. A file another program is saving is waited for a while. "Не открыт
// kvelt.ini" when it exists but cannot be opened, and a message naming it when it reads
// short; both leave it unreadable for the run. A file shorter than 112 bytes is removed
// silently.
void loadSettings(SettingsRecord& record, SettingsFileState& state, const Folders& folders,
                  FileOps& files, MessageSink& messages);

// depthDays 0 or above 45 -> 30; minCorrectionSec below 2 -> 2; maxCorrectionSec above
// 1200 -> 1200.
void applyStartupLimits(SettingsRecord& record);

enum class SaveResult : uint8_t { Saved, NotOpened, ShortWrite };

// Writes the record to kvelt.ini in the settings folder, after any save another program is
// making there, and waiting a while for a program that holds the file. The file is replaced
// only when the whole record has reached the disk; otherwise the previous file stays as it
// was. Messages: "Не открыт kvelt.ini", "Не записан файл *.ini\n". In a run whose file was
// unreadable at start-up nothing is written (NotOpened, the operator was told then). Every
// result but Saved sets state.saveFailed.
SaveResult saveSettings(const SettingsRecord& record, SettingsFileState& state,
                        const Folders& folders, FileOps& files, MessageSink& messages);

// The read command's limits on the values of the window's fields.
struct SettingsFieldTexts {
    bool correctionChecked = false;  // box 1008
    std::string_view minCorrection;  // edit 1010
    std::string_view maxCorrection;  // edit 1014
    std::string_view depth;          // edit 1006
};

// A text to put back into an edit when a limit applied.
struct FieldReplacement {
    bool replaced = false;
    char text[12] = {};
    std::string_view view() const;
};

struct SettingsFieldReplacements {
    FieldReplacement minCorrection;
    FieldReplacement maxCorrection;
    FieldReplacement depth;
};

// Sets correctionAllowed, minCorrectionSec (2..5, empty -> 5), maxCorrectionSec (empty or
// above 1200 -> 1200) and depthDays (empty or 0 -> unchanged, above 45 or negative -> 45).
SettingsFieldReplacements applySettingsLimits(SettingsRecord& record,
                                              const SettingsFieldTexts& fields);

// The work folder as stored: code page 1251, at most 79 characters (for showing it).
std::string_view workFolderText(const SettingsRecord& record);

// The work folder as a path in the file system's encoding. No work folder means the folder
// of kvelt.ini (the start folder), never the root of the file system.
PathText workFolderPath(const SettingsRecord& record, const Folders& folders);

// The folder chosen by the operator (a path in the file system's encoding) becomes the work
// folder, stored in code page 1251. A path with a character the code page does not have,
// or longer than the 79 bytes the field stores, is refused: the work folder stays as it
// was, the operator is told, and the result is false.
bool setWorkFolder(SettingsRecord& record, std::string_view path, MessageSink& messages);

}  // namespace kvelt
