// The batch of reads on the window logic (kvelt-cli read-all and the window's "Прочитать
// все приборы"): headless controls, the real serial port and a virtual meter line.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "common/cp1251.h"
#include "ui/line_fixture.h"
#include "ui/meter_batch.h"

namespace kvelt::test {
namespace {

// Two meters that answer and one that never does, in the register in this order. The first
// left two half-hours of yesterday blank.
constexpr std::string_view ThreeMeters = R"({"meters": [
    {"modem": "03", "serial": 1234, "profile": {"days": [{"day": 1, "slots": [[1, 2, 3, 4], null, null]}]}},
    {"modem": "05", "serial": 4321, "faults": [{"request": "any", "kind": "silence"}]},
    {"modem": "12", "serial": 555, "clock_offset_s": 40}]})";

// Keeps what the batch reported and stops it after a given number of attempts.
class RecordedProgress : public BatchProgress {
public:
    explicit RecordedProgress(HeadlessControls& controls, int stopAfter = -1)
        : controls_(controls), stopAfter_(stopAfter) {}

    void starting(int index, int count) override { starts.push_back({index, count}); }
    void finished(const MeterRead& read) override {
        finishedSerials.push_back(read.serial);
        positions.push_back(controls_.progressPosition());
    }
    bool stopRequested() override {
        ++stopQuestions;
        return static_cast<int>(finishedSerials.size()) == stopAfter_;
    }

    std::vector<std::pair<int, int>> starts;
    std::vector<int32_t> finishedSerials;
    std::vector<int> positions;
    int stopQuestions = 0;

private:
    HeadlessControls& controls_;
    int stopAfter_;
};

class MeterBatch : public LineWindowTest {
protected:
    void SetUp() override {
        LineWindowTest::SetUp();
        startLine(ThreeMeters);
        storeRegister({meter(1234, "3"), meter(4321, "5"), meter(555, "12", 2.0f)});
        openWindow();
        controls.chooseItem(SpeedCombo, 0);
        enter(DepthEdit, "1");
        controls.forgetMessages();
    }

    std::vector<std::string> protocolLines() const {
        std::vector<std::string> lines;
        for (const std::string& line : controls.lines(ProtocolList)) lines.push_back(cp1251ToUtf8(line));
        return lines;
    }
};

TEST_F(MeterBatch, ReadsEveryMeterRetriesTheSilentOneAndShowsOneLinePerAttempt) {
    RecordedProgress progress(controls);
    BatchResult batch = readMeterBatch(BatchPlan{}, window, BatchMessages::InProtocolList, progress);

    EXPECT_FALSE(batch.stopped);
    ASSERT_EQ(batch.meters.size(), 3u);
    EXPECT_EQ(progress.finishedSerials, (std::vector<int32_t>{1234, 4321, 555, 4321}));
    EXPECT_EQ(progress.starts, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {0, 1}}));
    for (const MeterRead& read : batch.meters) {
        SCOPED_TRACE(read.serial);
        if (read.serial == 4321) {
            EXPECT_FALSE(read.succeeded());
            EXPECT_EQ(read.attempt, 2);
            EXPECT_EQ(read.outcome.result, PollResult::NoAnswer);
            EXPECT_FALSE(read.outcome.exchangeFile.result.has_value());
            continue;
        }
        EXPECT_TRUE(read.succeeded());
        EXPECT_EQ(read.attempt, 1);
        EXPECT_EQ(read.outcome.daysRead, 2) << "yesterday and today";
        ASSERT_TRUE(read.outcome.exchangeFile.written());
        EXPECT_TRUE(exists(read.outcome.exchangeFile.path));
    }
    EXPECT_EQ(batch.meters[0].blankIntervals, 2);
    EXPECT_EQ(batch.meters[2].blankIntervals, 0);
    EXPECT_FALSE(batch.meters[1].blankIntervals.has_value());
    EXPECT_EQ(batch.meters[2].modem, "12");
    EXPECT_TRUE(batch.meters[2].clockDeviation().has_value());
    EXPECT_EQ(exchangeFiles().size(), 2u);

    // List 1022 holds the batch's lines only: serial, modem, result, days read; then the
    // totals and the meter that failed once more.
    EXPECT_EQ(protocolLines(), (std::vector<std::string>{
                                   "1234  модем 3  прочитан, дней: 2",
                                   "4321  модем 5  Счетчик с указанным модемным номером не отвечает",
                                   "555  модем 12  прочитан, дней: 2",
                                   "4321  модем 5  повтор 1  Счетчик с указанным модемным номером не отвечает",
                                   "Итого: прочитано 2, не прочитано 1, остановлено до чтения 0",
                                   "Не прочитаны:",
                                   "4321  модем 5  повтор 1  Счетчик с указанным модемным номером не отвечает",
                               }));
    BatchTotals totals = batch.totals();
    EXPECT_EQ(std::tuple(totals.read, totals.failed, totals.stopped), std::tuple(2, 1, 0));
    EXPECT_LE(batch.startTime, batch.endTime);
    // The bar goes through the meters and never back; the retry pass fills it again.
    EXPECT_EQ(progress.positions, (std::vector<int>{33, 66, 100, 100}));
    // The window shows the batch's depth again, and the register took each read.
    EXPECT_EQ(controls.text(DepthEdit), "1");
    EXPECT_NE(findBySerial(ws.meterRegister, 555)->lastReadTime, 0);
    EXPECT_EQ(findBySerial(ws.meterRegister, 4321)->lastReadTime, 0);
    // Between every two reads the batch asked whether to stop.
    EXPECT_EQ(progress.stopQuestions, 3);
}

// A message a read shows goes onto its meter's line, or to the message box as a single read
// shows it; either way the batch goes on to the next meter.
TEST_F(MeterBatch, MessagesGoOntoTheMetersLineOrAreShown) {
    // A work folder that is gone: no read can open its log.
    controls.setFolderAnswer(folder / "gone");
    controls.click(FolderButton);
    for (BatchMessages where : {BatchMessages::InProtocolList, BatchMessages::Shown}) {
        SCOPED_TRACE(where == BatchMessages::Shown ? "shown" : "in the list");
        controls.forgetMessages();
        RecordedProgress progress(controls);
        BatchPlan plan{{1234, 555}, false, 0};
        BatchResult batch = readMeterBatch(plan, window, where, progress);
        ASSERT_EQ(batch.meters.size(), 2u);
        EXPECT_FALSE(batch.meters[0].outcome.pollRan());
        ASSERT_EQ(batch.meters[0].messages.size(), 1u);
        EXPECT_EQ(controls.messages().size(), where == BatchMessages::Shown ? 2u : 0u);
        std::vector<std::string> lines = protocolLines();
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_TRUE(lines[0].starts_with("1234  модем 3  не прочитан  — ")) << lines[0];
        EXPECT_NE(lines[0].find(cp1251ToUtf8(singleLineText(batch.meters[0].messages[0]))),
                  std::string::npos);
        EXPECT_EQ(lines[2], "Итого: прочитано 0, не прочитано 2, остановлено до чтения 0");
        EXPECT_EQ(lines[3], "Не прочитаны:");
        EXPECT_EQ(lines[4], lines[0]);
    }
}

TEST_F(MeterBatch, AStopBetweenMetersEndsTheBatchAfterTheReadInProgress) {
    RecordedProgress progress(controls, 1);
    BatchResult batch = readMeterBatch(BatchPlan{}, window, BatchMessages::InProtocolList, progress);

    EXPECT_TRUE(batch.stopped);
    ASSERT_EQ(batch.meters.size(), 1u);
    EXPECT_TRUE(batch.meters[0].succeeded());
    EXPECT_EQ(exchangeFiles().size(), 1u) << "the meter read first keeps its files";
    EXPECT_EQ(line->log().countRequests(RequestKind::SignOn, "05"), 0);
    EXPECT_EQ(line->log().countRequests(RequestKind::SignOn, "12"), 0);
    EXPECT_EQ(batch.notReached, (std::vector<int32_t>{4321, 555}));
    EXPECT_EQ(protocolLines(), (std::vector<std::string>{"1234  модем 3  прочитан, дней: 2",
                                                         "Чтение остановлено оператором",
                                                         "Итого: прочитано 1, не прочитано 0, остановлено до чтения 2"}));
}

TEST_F(MeterBatch, AnEmptyRegisterReadsNothingAndSaysSo) {
    for (int i = controls.lineCount(MeterList) - 1; i >= 0; --i) {
        controls.chooseLine(MeterList, i);
        controls.setYesNoAnswer(true);
        controls.click(RemoveButton);
    }
    ASSERT_EQ(ws.meterRegister.count, 0);
    RecordedProgress progress(controls);
    BatchResult batch = readMeterBatch(BatchPlan{}, window, BatchMessages::InProtocolList, progress);
    EXPECT_TRUE(batch.meters.empty());
    EXPECT_EQ(protocolLines(), std::vector<std::string>{"Список приборов пуст"});
}

}  // namespace
}  // namespace kvelt::test
