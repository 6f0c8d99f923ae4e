// The start-up's reading of kvebaza.kvb, whatever the file holds (run with -max_len above
// 3000 entries of 28 bytes to cross the table's limit); the register read is then saved
// and must read back the same, the entries beyond the table's 3000 kept in the file.
#include <cstring>

#include "bench/fuzz/fuzz_support.h"
#include "bench/fuzz/memory_file_ops.h"
#include "files/folders.h"
#include "files/meter_register.h"

namespace {

bool sameEntries(const kvelt::MeterRegister& a, const kvelt::MeterRegister& b) {
    if (a.count != b.count) return false;
    for (int i = 0; i < a.count; ++i) {
        uint8_t x[kvelt::MeterDescription::FileSize], y[kvelt::MeterDescription::FileSize];
        kvelt::encodeMeterDescription(a.entries[i], x);
        kvelt::encodeMeterDescription(b.entries[i], y);
        if (std::memcmp(x, y, sizeof x) != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kvelt;
    using namespace kvelt::fuzz;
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
    require(first->count >= 0 && first->count <= MeterRegister::Capacity);

    std::vector<uint8_t> loaded = files.files.count("/mem/kvebaza.kvb") ? files.files["/mem/kvebaza.kvb"]
                                                                          : std::vector<uint8_t>{};
    if (!saveRegister(*first, folders, files, messages)) return 0;
    loadRegister(*second, folders, files, messages);
    require(sameEntries(*first, *second));
    require(second->entriesLeftInFile == first->entriesLeftInFile);
    if (first->count > 0 || first->entriesLeftInFile > 0) {
        // The file keeps its whole entries; only a cut entry at its end may go.
        std::size_t whole = loaded.size() / MeterDescription::FileSize * MeterDescription::FileSize;
        require(files.files["/mem/kvebaza.kvb"].size() == whole);
    }
    return 0;
}
