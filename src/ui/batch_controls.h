#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/controls.h"

namespace kvelt {

// The controls a batch of reads runs its reads on. Everything passes to the window's
// controls except:
// - the messages, which are kept for the meter's outcome and, unless shown is set, never
//   reach a message box, so that a failed meter does not hold the batch until someone
//   clicks OK;
// - list 1022, which keeps the batch's one line per meter instead of each read's protocol
//   (the protocol log file keeps that);
// - progress bar 1041, where each read's way from the bar's low to its high end becomes its
//   share of the pass, never moving back; the read's disabling of the bar is ignored.
class BatchControls : public Controls {
public:
    BatchControls(Controls& window, bool showMessages) : window_(window), showMessages_(showMessages) {}

    // The next read is the index-th of count in this pass.
    void beginRead(int index, int count);
    // The read is over: the bar shows its share whole.
    void endRead();
    // The messages since the last call, in code page 1251.
    std::vector<std::string> takeMessages();
    // A line of the batch in list 1022, which follows the batch to its last line.
    void addBatchLine(std::string_view line) {
        window_.addLine(ProtocolList, line);
        window_.showLastLine(ProtocolList);
    }
    void clearBatchLines() { window_.clearList(ProtocolList); }

    void setEvents(ControlEvents* events) override { window_.setEvents(events); }
    std::string text(ControlId id) const override { return window_.text(id); }
    void setText(ControlId id, std::string_view text) override { window_.setText(id, text); }
    void clearList(ControlId id) override;
    void addLine(ControlId id, std::string_view line) override;
    int lineCount(ControlId id) const override { return window_.lineCount(id); }
    std::string line(ControlId id, int index) const override { return window_.line(id, index); }
    int selectedLine(ControlId id) const override { return window_.selectedLine(id); }
    void selectLine(ControlId id, int index) override { window_.selectLine(id, index); }
    void showLastLine(ControlId id) override { window_.showLastLine(id); }
    int selectedIndex(ControlId id) const override { return window_.selectedIndex(id); }
    void setSelectedIndex(ControlId id, int index) override { window_.setSelectedIndex(id, index); }
    int itemCount(ControlId id) const override { return window_.itemCount(id); }
    std::string itemText(ControlId id, int index) const override { return window_.itemText(id, index); }
    bool isChecked(ControlId id) const override { return window_.isChecked(id); }
    void setChecked(ControlId id, bool checked) override { window_.setChecked(id, checked); }
    bool isEnabled(ControlId id) const override { return window_.isEnabled(id); }
    void setEnabled(ControlId id, bool enabled) override;
    void setFocus(ControlId id) override { window_.setFocus(id); }
    void progressRange(int& low, int& high) const override { window_.progressRange(low, high); }
    void setProgressPosition(int position) override;
    void stepProgress(int delta) override { setProgressPosition(readPosition_ + delta); }
    void showMessage(std::string_view text) override;
    bool askYesNo(std::string_view text) override { return window_.askYesNo(text); }
    bool browseFolder(std::string& chosenFolder) override { return window_.browseFolder(chosenFolder); }
    bool chooseFile(std::string_view startFolder, std::string& chosenFile) override {
        return window_.chooseFile(startFolder, chosenFile);
    }
    void closeWindow(CloseResult result) override { window_.closeWindow(result); }

private:
    void showShare(long long numerator, long long denominator);

    Controls& window_;
    bool showMessages_;
    std::vector<std::string> messages_;
    int index_ = 0;
    int count_ = 1;
    int readPosition_ = 0;
    int shown_ = 0;
};

}  // namespace kvelt
