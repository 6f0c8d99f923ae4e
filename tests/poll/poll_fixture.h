/*
 * Runs whole polls against a meter and a window that record what happens to them. A test adjusts
 * the meter, the window or the workspace, calls read() or scan(), and then inspects the requests,
 * the log, the poll state or the bytes of the profile image. The meter and the workspace share one
 * settable clock, so the meter's offset is relative to the computer time a test chooses. The
 * workspace exists only after SetUp.
 */
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/file_ops.h"
#include "common/little_endian.h"
#include "poll/poll_window.h"
#include "poll/run_poll.h"
#include "poll/workspace.h"
#include "support/test_times.h"
#include "tests/poll/scripted_meter.h"

namespace kvelt::test {

// The poll's window: records what the poll does with the progress bar and the messages.
class RecordingWindow : public PollWindow {
public:
    std::string expectedSerial = "123456";
    int low = 0, high = 100;
    int rangeQueries = 0;
    std::vector<int> positions;
    std::vector<int> steps;
    bool disabled = false;
    std::vector<std::string> messages;

    std::string expectedSerialText() const override { return expectedSerial; }
    void showMessage(std::string_view text) override { messages.emplace_back(text); }
    // The interface declares this const, so counting the queries needs the cast. The fixture's
    // window is not a const object, which keeps the write well defined.
    void progressRange(int& lo, int& hi) const override {
        ++const_cast<RecordingWindow*>(this)->rangeQueries;
        lo = low;
        hi = high;
    }
    void setProgressPosition(int position) override { positions.push_back(position); }
    void stepProgress(int16_t delta) override { steps.push_back(delta); }
    void disableProgress() override { disabled = true; }
};

// A workspace on a scripted meter at modem number 05, with the computer clock set to a
// chosen local time in a time zone with summer time.
class PollTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The zone has to be in force before the first conversion from local time, or the clock
        // would be set to a different instant.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        setComputerTime(2024, 6, 20, 14, 47, 30);
        ws = std::make_unique<Workspace>(clock, files);
        ws->link.port = &meter;
        // The port is the scripted meter, so the link is marked open directly instead of being
        // opened on a device.
        ws->link.open = true;
        std::strcpy(ws->meter.modemNumber, "05");
        ws->poll.depth = 2;
    }

    static int32_t localTime(int year, int month, int day, int hour, int minute, int second) {
        BrokenTime t = kvelt::test::timeOf(year, month, day, hour, minute, second);
        t.isDst = -1;  // as the zone has it on that date
        return Clock().toCalendar(t);
    }
    void setComputerTime(int year, int month, int day, int hour, int minute, int second) {
        clock.set(localTime(year, month, day, hour, minute, second));
    }

    // A read-mode poll prepared as the read command prepares it.
    void read() {
        ws->logText.clear();
        // Clears what an earlier poll left behind. Settings such as clockOnly and syncMode that a
        // test made beforehand still take effect.
        resetPoll(ws->poll, ws->profile);
        ws->poll.clockOutcome = ClockOutcome::NoCorrection;
        ws->link.replyReadSize = 200;
        ws->link.profileReadSize = 2300;
        runPoll(*ws, window, false);
        EXPECT_EQ(ws->poll.state, PollState::Start);
        EXPECT_EQ(ws->poll.retries, 0);
    }
    void scan() {
        // Unlike read(), a scan neither clears the log nor resets the poll, so tests can check
        // that it leaves the log text alone.
        ws->link.replyReadSize = 100;
        runPoll(*ws, window, true);
        EXPECT_EQ(ws->poll.state, PollState::Start);
        EXPECT_EQ(ws->poll.retries, 0);
    }

    std::string logText() const { return std::string(ws->logText.view()); }

    float slotFloat(std::size_t offset, int channel) const {
        return getFloat(ws->profile.bytes + offset + 4 * channel);
    }
    // A totals record is a 7-byte time stamp followed by four 8-byte doubles, 39 bytes in all.
    double recordDouble(std::size_t offset, int channel) const {
        return getDouble(ws->profile.bytes + offset + 7 + 8 * channel);
    }
    std::vector<int> stamp(std::size_t offset) const {
        return std::vector<int>(ws->profile.bytes + offset, ws->profile.bytes + offset + 7);
    }
    double factor(int channel) const {
        return channel < 2 ? ws->poll.activeFactor : ws->poll.reactiveFactor;
    }

    SettableClock clock;
    PosixFileOps files;
    ScriptedMeter meter{clock};
    RecordingWindow window;
    // Declared last so that it is destroyed first, while the meter its link points to still
    // exists.
    std::unique_ptr<Workspace> ws;
};

}  // namespace kvelt::test
