// The window's commands in folders as a Russian-language desk names them, and without a
// work folder: paths reach the disk in the file system's encoding, kvelt.ini keeps the work
// folder in code page 1251.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/cp1251.h"
#include "ui/line_fixture.h"

namespace kvelt::test {
namespace {

using Lines = std::vector<std::string>;

constexpr std::string_view OneMeter = R"({"meters": [{
    "modem": "07", "serial": 555, "version": "V1.0.7", "clock_offset_s": -95,
    "totals": [1523.40625, 2.5, 300.125, 0.5]}]})";

class FolderNames : public LineWindowTest {
protected:
    void readMeter555() {
        enter(SerialEdit, "555");
        controls.type(ModemEdit, "7");
        enter(DepthEdit, "2");
        controls.click(ReadButton);
    }
};

TEST_F(FolderNames, ReadAndViewInAFolderWithACyrillicNameWithABlank) {
    std::string meters = folder / "Счётчики ТП-1";
    std::filesystem::create_directory(meters);
    startLine(OneMeter);
    storeRegister({meter(555, "7")});
    openWindow(meters);
    EXPECT_EQ(controls.lines(WorkFolderList), Lines{utf8ToCp1251(meters)});

    readMeter555();
    ASSERT_EQ(ws.poll.result, PollResult::Success);
    EXPECT_TRUE(controls.messages().empty());
    std::string day = meters + "/P20240305";
    EXPECT_TRUE(exists(day + "/Protocol"));
    std::string exchange = day + "/N555240305.O35";
    ASSERT_TRUE(exists(exchange));

    // The read saved kvelt.ini with the folder in code page 1251.
    std::vector<uint8_t> settings = readBytes(pathOf("kvelt.ini"));
    ASSERT_EQ(settings.size(), SettingsRecord::FileSize);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(settings.data()) + 32), utf8ToCp1251(meters));

    controls.forgetMessages();
    controls.setFileAnswer(exchange);
    controls.click(ViewButton);
    EXPECT_TRUE(controls.messages().empty());
    EXPECT_EQ(controls.fileDialogStartFolders(), Lines{meters});
    EXPECT_EQ(controls.lines(ExchangeFileList), Lines{"N555240305.O35"});
    controls.setText(ViewKtiEdit, "5");
    controls.click(RewriteButton);
    EXPECT_TRUE(controls.messages().empty());
    EXPECT_EQ(namesIn(day), (Lines{"N555240305.O35", "Protocol"}));

    // A file name in Cyrillic letters is listed in the code page of the window's texts.
    std::string copy = meters + "/Копия.O35";
    std::filesystem::copy_file(exchange, copy);
    controls.setFileAnswer(copy);
    controls.click(ViewButton);
    EXPECT_TRUE(controls.messages().empty());
    EXPECT_EQ(controls.lines(ExchangeFileList), Lines{utf8ToCp1251("Копия.O35")});

    // A name of a file in a missing folder is reported in the code page of the messages.
    controls.setFileAnswer(meters + "/нет/N1");
    controls.click(ViewButton);
    EXPECT_EQ(controls.messages(), Lines{std::string("Не открыт файл "_cp) + utf8ToCp1251(meters) +
                                         std::string("/\xED\xE5\xF2/N1")});
}

TEST_F(FolderNames, AReadWithoutAWorkFolderLeavesItsFilesBesideKveltIni) {
    startLine(OneMeter);
    window.open();
    controls.chooseItem(PortCombo, 0);
    readMeter555();
    ASSERT_EQ(ws.poll.result, PollResult::Success);
    EXPECT_EQ(std::string(ws.folders.dayFolder.view()), folder / "P20240305");
    EXPECT_TRUE(exists(folder / "P20240305/Protocol"));
    EXPECT_TRUE(exists(folder / "P20240305/N555240305.O35"));
    EXPECT_TRUE(exists(pathOf("kvelt.ini")));
}

TEST_F(FolderNames, AFolderNameTheCodePageCannotHoldIsRefusedAndTheOldOneStays) {
    std::string meters = folder / "Счётчики";
    std::string foreign = folder / "電表";
    openWindow(meters);
    controls.setFolderAnswer(foreign);
    controls.click(FolderButton);
    ASSERT_EQ(controls.messages().size(), 1u);
    EXPECT_TRUE(controls.messages()[0].ends_with(utf8ToCp1251(foreign))) << cp1251ToUtf8(controls.messages()[0]);
    EXPECT_EQ(controls.lines(WorkFolderList), Lines{utf8ToCp1251(meters)});
    EXPECT_EQ(workFolderText(ws.settings), utf8ToCp1251(meters));
}

}  // namespace
}  // namespace kvelt::test
