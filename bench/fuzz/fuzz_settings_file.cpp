// The start-up's reading of kvelt.ini, whatever the file holds; a record read is then
// saved and must read back the same.
#include <cstring>

#include "bench/fuzz/fuzz_support.h"
#include "bench/fuzz/memory_file_ops.h"
#include "files/folders.h"
#include "files/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kvelt;
    using namespace kvelt::fuzz;
    MemoryFileOps files;
    files.files["/mem/kvelt.ini"].assign(data, data + size);
    Folders folders;
    takeStartFolders(folders, files);
    SilentMessages messages;
    SettingsRecord record;
    loadSettings(record, folders, files, messages);
    require(workFolderText(record).size() < SettingsRecord::WorkFolderSize);
    // A negative depth from a damaged file stays: the read command limits it to 45.
    require(record.depthDays != 0 && record.depthDays <= 45);

    require(saveSettings(record, folders, files, messages) == Saved);
    SettingsRecord again;
    loadSettings(again, folders, files, messages);
    uint8_t first[SettingsRecord::FileSize], second[SettingsRecord::FileSize];
    encodeSettings(record, first);
    encodeSettings(again, second);
    require(std::memcmp(first, second, sizeof first) == 0);
    return 0;
}
