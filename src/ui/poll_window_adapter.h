#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "poll/poll_window.h"
#include "ui/controls.h"

namespace kvelt {

// The poll's view of the main window: the expected serial number is the text of edit 1028,
// the modal message is the window's message box, the progress is bar 1041.
class PollWindowAdapter : public PollWindow {
public:
    explicit PollWindowAdapter(Controls& controls) : controls_(controls) {}

    std::string expectedSerialText() const override { return controls_.text(SerialEdit); }
    void showMessage(std::string_view text) override { controls_.showMessage(text); }
    void progressRange(int& low, int& high) const override { controls_.progressRange(low, high); }
    void setProgressPosition(int position) override { controls_.setProgressPosition(position); }
    void stepProgress(int16_t delta) override { controls_.stepProgress(delta); }
    void disableProgress() override { controls_.setEnabled(ProgressBar, false); }

private:
    Controls& controls_;
};

}  // namespace kvelt
