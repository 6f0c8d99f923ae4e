/*
 * Gives window tests a WindowController on headless controls, working on files in a temporary
 * folder that is the process's current one. A test writes its settings and register files through
 * the store helpers, acts through the controls, then reads back control texts or the workspace's
 * register. Members depend on those declared above them, so their order is also the order of setup
 * and, reversed, of teardown.
 */
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "support/disk_full_file_ops.h"
#include "common/file_ops.h"
#include "files/file_test_support.h"
#include "files/meter_register.h"
#include "files/settings.h"
#include "poll/workspace.h"
#include "ui/headless_controls.h"
#include "ui/window_controller.h"
#include "support/register_file.h"

namespace kvelt::test {

// Makes a folder the process's current one for the life of a test, and goes back after.
class CurrentFolderGuard {
public:
    explicit CurrentFolderGuard(const std::string& folder) {
        char previous[PATH_MAX];
        // If getcwd fails, previous_ stays empty and the destructor makes no attempt to go back.
        if (::getcwd(previous, sizeof previous) != nullptr) previous_ = previous;
        // ADD_FAILURE marks the test failed without stopping it, so the body still runs, in the
        // old folder.
        if (::chdir(folder.c_str()) != 0) ADD_FAILURE() << "chdir " << folder;
    }
    ~CurrentFolderGuard() {
        if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) ADD_FAILURE() << "chdir back";
    }

private:
    std::string previous_;
};

// A window on headless controls, started in a fresh folder of its own. The files go through
// a disk whose free room a test can take away.
class WindowTest : public ::testing::Test {
protected:
    TempFolder folder;
    // Declared after folder so that the process leaves the directory before the TempFolder is
    // destroyed, and before the members below so that they are built with it current.
    CurrentFolderGuard inFolder{folder.path()};
    SettableClock clock{1700000000};
    PosixFileOps disk;
    DiskFullFileOps files{disk, SIZE_MAX};
    std::unique_ptr<Workspace> owned = std::make_unique<Workspace>(clock, files);
    Workspace& ws = *owned;
    HeadlessControls controls;
    WindowController window{ws, controls};

    std::string pathOf(std::string_view name) const { return folder / name; }

    void storeSettings(const SettingsRecord& record) {
        uint8_t bytes[SettingsRecord::FileSize];
        encodeSettings(record, bytes);
        writeBytes(pathOf("kvelt.ini"), {bytes, bytes + sizeof bytes});
    }

    static MeterDescription meter(int32_t serial, std::string_view modem = "", float kti = 1.0f,
                                  float ktu = 1.0f, int32_t mk = 1) {
        MeterDescription entry;
        entry.serialNumber = serial;
        // Takes at most two characters: "123" stores '1' and '2', while "7" sets only the first
        // and leaves the second at its default.
        for (std::size_t i = 0; i < modem.size() && i < 2; ++i) entry.modemNumber[i] = modem[i];
        entry.kti = kti;
        entry.ktu = ktu;
        entry.mk = mk;
        return entry;
    }

    void storeRegister(const std::vector<MeterDescription>& entries) {
        writeBytes(pathOf("kvebaza.kvb"), test::registerFileBytes(entries));
    }

    // Reads the register held in the workspace, not the file storeRegister writes.
    std::vector<std::string> registerSerials() const {
        std::vector<std::string> serials;
        for (int i = 0; i < ws.meterRegister.count; ++i)
            serials.push_back(std::to_string(ws.meterRegister.entries[i].serialNumber));
        return serials;
    }

    // The operator types into a field and leaves it.
    void enter(ControlId field, std::string_view text) {
        controls.type(field, text);
        controls.leave(field);
    }

    // Fields 1025, 1026, 1027 and 1004 as shown.
    std::vector<std::string> meterFields() const {
        return {controls.text(KtiEdit), controls.text(KtuEdit), controls.text(MkEdit),
                controls.text(ModemEdit)};
    }

    // Needs an exact match and gives the first of equal lines; -1 means none, as 0 is a valid
    // line.
    int lineOf(ControlId list, std::string_view text) const {
        for (int i = 0; i < controls.lineCount(list); ++i)
            if (controls.line(list, i) == text) return i;
        return -1;
    }
};

}  // namespace kvelt::test
