// "Просмотр" of any file as an exchange file; a file the view accepts is then written back
// with other ratios, which may change the ratio fields of the header and nothing else.
#include <memory>
#include <new>

#include "bench/fuzz/fuzz_support.h"
#include "bench/fuzz/memory_file_ops.h"
#include "poll/workspace.h"
#include "ui/exchange_viewer.h"
#include "ui/headless_controls.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kvelt::fuzz::fixTimeZone();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kvelt;
    using namespace kvelt::fuzz;
    static SettableClock clock(FuzzNow);
    static MemoryFileOps files;
    static auto workspace = std::make_unique<Workspace>(clock, files);
    workspace->~Workspace();
    new (workspace.get()) Workspace(clock, files);
    files.files.clear();
    const char* path = "/mem/N4711261214.CCF";
    files.files[path].assign(data, data + size);

    HeadlessControls controls;
    controls.setFileAnswer(std::string(path));
    viewExchangeFile(*workspace, controls);
    if (controls.lineCount(ExchangeFileList) == 0) return 0;

    controls.setText(ViewKtiEdit, "2.5");
    controls.setText(ViewKtuEdit, "100");
    controls.setText(ViewMkEdit, "3");
    rewriteExchangeFile(*workspace, controls);
    const std::vector<uint8_t>& after = files.files[path];
    require(after.size() == size);
    for (std::size_t i = 0; i < size; ++i)
        if (i < 12 || i > 23) require(after[i] == data[i]);
    return 0;
}
