/*
 * Turns the poll parameters into a 112-byte file image and back, and holds them within limits. At
 * start-up loadSettings fills the record from the defaults, the file and the start-up limits;
 * after that applySettingsLimits and setWorkFolder change it from the operator's input, and
 * saveSettings writes it out. Loads and saves take their turn through SharedFileLock, and a save
 * builds the new file through FileReplacement. SettingsFileState joins the two ends: an unreadable
 * file found by loadSettings blocks saving, so the load has to come first.
 */
#include "files/settings.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "common/cp1251.h"
#include "common/number_readers.h"
#include "files/file_messages.h"
#include "files/file_replacement.h"
#include "files/shared_file_lock.h"
#include "common/little_endian.h"

namespace kvelt {

namespace {

// The eight integers of four bytes take bytes 0 to 31, and 32 + 80 gives the 112 bytes of
// FileSize.
constexpr std::size_t WorkFolderOffset = 32;
constexpr std::size_t WorkFolderMaxLength = SettingsRecord::WorkFolderSize - 1;

// The integer fields in file order.
int32_t SettingsRecord::* const IntegerFields[] = {
    &SettingsRecord::reservedA,        &SettingsRecord::correctionAllowed,
    &SettingsRecord::minCorrectionSec, &SettingsRecord::maxCorrectionSec,
    &SettingsRecord::reservedB,        &SettingsRecord::depthDays,
    &SettingsRecord::portIndex,        &SettingsRecord::speedIndex,
};

constexpr std::string_view NotOpenedSettingsText = "Не открыт kvelt.ini"_cp;
constexpr std::string_view UnreadableTail =
    "\n\rПараметры взяты по умолчанию; файл не будет изменен до конца работы."_cp;

SaveResult writeSettings(const SettingsRecord& record, const SettingsFileState& state,
                         const Folders& folders, FileOps& files, MessageSink& messages) {
    PathText path = pathInFolder(folders.settingsFolder, SettingsFileName);
    // Held from before the file is opened until it is replaced, so that two programs'
    // saves come one after the other and a load never meets a half-done one.
    SharedFileLock lock(files, path);
    // Declared after the lock and therefore destroyed before it, so whatever its destructor does
    // still happens with the lock in place.
    FileReplacement replacement(files, path);
    if (!lock.openToSave(replacement, state.heldFileWaitMs)) {
        messages.showMessage(NotOpenedSettingsText);
        return SaveResult::NotOpened;
    }
    uint8_t bytes[SettingsRecord::FileSize];
    encodeSettings(record, bytes);
    replacement.write(bytes, sizeof bytes);
    // Only the result of finish decides whether the save counts; anything but Replaced is reported
    // as ShortWrite.
    if (replacement.finish() != FileReplacement::Replaced) {
        messages.showMessage("Не записан файл *.ini\n"_cp);
        return SaveResult::ShortWrite;
    }
    return SaveResult::Saved;
}

void replaceWith(FieldReplacement& field, int32_t value) {
    field.replaced = true;
    // The longest value, -2147483648, is 11 characters and fills the 12 bytes of text exactly with
    // its zero.
    std::snprintf(field.text, sizeof field.text, "%d", value);
}

}  // namespace

std::string_view FieldReplacement::view() const {
    return {text, strnlen(text, sizeof text)};
}

void encodeSettings(const SettingsRecord& record, uint8_t (&bytes)[SettingsRecord::FileSize]) {
    std::size_t offset = 0;
    // Encoding and decoding walk the same table, so its order is the file layout: the third entry,
    // minCorrectionSec, lies at bytes 8 to 11. Reordering the table would make existing files read
    // wrongly.
    for (auto field : IntegerFields) {
        putInt32(bytes + offset, record.*field);
        offset += 4;
    }
    std::memcpy(bytes + WorkFolderOffset, record.workFolder, SettingsRecord::WorkFolderSize);
}

SettingsRecord decodeSettings(const uint8_t (&bytes)[SettingsRecord::FileSize]) {
    SettingsRecord record;
    std::size_t offset = 0;
    for (auto field : IntegerFields) {
        record.*field = getInt32(bytes + offset);
        offset += 4;
    }
    std::memcpy(record.workFolder, bytes + WorkFolderOffset, SettingsRecord::WorkFolderSize);
    record.workFolder[WorkFolderMaxLength] = '\0';
    return record;
}

// These limits differ from those of applySettingsLimits: a stored depth of 60 becomes 30 here but
// 45 when typed, and a stored minimum of 7 stays 7 here but becomes 5 when typed.
void applyStartupLimits(SettingsRecord& record) {
    if (record.depthDays == 0 || record.depthDays > 45) record.depthDays = 30;
    if (record.minCorrectionSec < 2) record.minCorrectionSec = 2;
    if (record.maxCorrectionSec > 1200) record.maxCorrectionSec = 1200;
}

void loadSettings(SettingsRecord& record, SettingsFileState& state, const Folders& folders,
                  FileOps& files, MessageSink& messages) {
    // Reset first, so that each way out that decodes nothing leaves the defaults in place.
    record = SettingsRecord{};
    state.unreadable = false;
    state.saveFailed = false;
    PathText path = pathInFolder(folders.startFolder, SettingsFileName);
    // A file that does not exist is no error: unreadable stays false, so a later save may create
    // it.
    if (path.usable() && files.fileExists(path.c_str())) {
        // Not while another program saves it: its rename comes first.
        SharedFileLock lock(files, path);
        FileOps::Handle file = lock.openToLoad(state.heldFileWaitMs);
        if (file == FileOps::NoFile) {
            state.unreadable = true;
            messages.showMessage(NotOpenedSettingsText);
        } else {
            uint8_t bytes[SettingsRecord::FileSize] = {};
            // The size tells a short file from a failed read. A file of 100 bytes is removed,
            // while one of 112 bytes that yields only 60 is kept and marked unreadable, as is a
            // short read whose size is negative. A longer file is accepted by its first 112 bytes.
            int64_t size = files.fileSize(file);
            std::size_t got = files.readFile(file, bytes, sizeof bytes);
            files.closeFile(file);
            if (got == sizeof bytes) {
                record = decodeSettings(bytes);
            } else if (size >= 0 && size < static_cast<int64_t>(sizeof bytes)) {
                files.removeFile(path.c_str());
            } else {
                // A file long enough that reads short is the disk's fault, never a save of
                // ours (they are whole or not at all): it is kept for the next run.
                state.unreadable = true;
                showPathMessage(messages, "Не прочитан файл "_cp, path.view(), UnreadableTail);
            }
        }
    }
    applyStartupLimits(record);
}

SaveResult saveSettings(const SettingsRecord& record, SettingsFileState& state,
                        const Folders& folders, FileOps& files, MessageSink& messages) {
    SaveResult result = SaveResult::NotOpened;
    if (!state.unreadable) result = writeSettings(record, state, folders, files, messages);
    // A later successful save does not clear the flag; only loadSettings does.
    if (result != SaveResult::Saved) state.saveFailed = true;
    return result;
}

SettingsFieldReplacements applySettingsLimits(SettingsRecord& record,
                                              const SettingsFieldTexts& fields) {
    SettingsFieldReplacements shown;
    record.correctionAllowed = fields.correctionChecked ? 1 : 0;

    int32_t minimum = readInteger(fields.minCorrection);
    if (minimum < 2) {
        minimum = 2;
        replaceWith(shown.minCorrection, 2);
    }
    // Comes after the lower limit so that an empty edit ends at 5 whatever number it was read as.
    // A typed 1 becomes 2, and a typed 9 becomes 5.
    if (fields.minCorrection.empty() || minimum > 5) {
        minimum = 5;
        replaceWith(shown.minCorrection, 5);
    }
    record.minCorrectionSec = minimum;

    int32_t maximum = readInteger(fields.maxCorrection);
    if (fields.maxCorrection.empty() || maximum > 1200) {
        maximum = 1200;
        replaceWith(shown.maxCorrection, 1200);
    }
    record.maxCorrectionSec = maximum;

    int32_t depth = readInteger(fields.depth);
    if (fields.depth.empty() || depth == 0) {
        // The kept depth still passes through the limit below, so the edit shows the value the
        // record ends up with.
        depth = record.depthDays;
        replaceWith(shown.depth, depth);
    }
    // The cast turns a negative depth into a huge number, -1 into 4294967295, so one comparison
    // catches both ends.
    if (static_cast<uint32_t>(depth) > 45) {
        depth = 45;
        replaceWith(shown.depth, 45);
    }
    record.depthDays = depth;
    return shown;
}

// The view points into the record and is good only while the record lives and its workFolder is
// unchanged.
std::string_view workFolderText(const SettingsRecord& record) {
    return {record.workFolder, strnlen(record.workFolder, WorkFolderMaxLength)};
}

PathText workFolderPath(const SettingsRecord& record, const Folders& folders) {
    std::string_view stored = workFolderText(record);
    if (stored.empty()) return folders.startFolder;
    // The text can grow here: 79 Cyrillic letters become 158 bytes in UTF-8.
    return PathText(cp1251ToUtf8(stored));
}

bool setWorkFolder(SettingsRecord& record, std::string_view path, MessageSink& messages) {
    std::optional<std::string> stored = utf8ToCp1251Exactly(path);
    if (!stored) {
        showPathMessage(messages,
                        "Имя рабочей папки содержит знаки вне кодовой страницы 1251, "
                        "папка не выбрана: "_cp,
                        path);
        return false;
    }
    // Measured after the conversion, in stored bytes: 60 Cyrillic letters take 120 bytes in UTF-8
    // but 60 here, and fit. Both refusals come before the record is touched.
    if (stored->size() > WorkFolderMaxLength) {
        showPathMessage(messages,
                        "Путь к рабочей папке длиннее 79 символов, папка не выбрана: "_cp, path);
        return false;
    }
    // The copy below adds no terminator. Clearing the whole field supplies it and keeps the tail
    // of a longer former path out of the file.
    std::memset(record.workFolder, 0, sizeof record.workFolder);
    std::memcpy(record.workFolder, stored->data(), stored->size());
    return true;
}

}  // namespace kvelt
