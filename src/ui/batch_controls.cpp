/*
 * Maps the progress of each read in a pass onto one bar and keeps the reads' protocol lines out of
 * the batch's list. beginRead sets the read's place, progress calls and endRead pass a share of
 * the read to showShare, and that moves the bar only forward.
 */
#include "ui/batch_controls.h"

#include <algorithm>
#include <utility>

namespace kvelt {

void BatchControls::beginRead(int index, int count) {
    index_ = index;
    // showShare divides by this count, so zero must not get in.
    count_ = std::max(count, 1);
    int low = 0, high = 0;
    window_.progressRange(low, high);
    readPosition_ = low;
    // Only the first read rewinds the bar; later ones go on from shown_.
    if (index == 0) {
        shown_ = low;
        window_.setProgressPosition(low);
    }
}

void BatchControls::endRead() {
    int low = 0, high = 0;
    window_.progressRange(low, high);
    readPosition_ = high;
    showShare(1, 1);
}

std::vector<std::string> BatchControls::takeMessages() { return std::exchange(messages_, {}); }

void BatchControls::clearList(ControlId id) {
    if (id != ProtocolList) window_.clearList(id);
}

void BatchControls::addLine(ControlId id, std::string_view line) {
    if (id != ProtocolList) window_.addLine(id, line);
}

void BatchControls::setEnabled(ControlId id, bool enabled) {
    if (id != ProgressBar) window_.setEnabled(id, enabled);
}

void BatchControls::setProgressPosition(int position) {
    int low = 0, high = 0;
    window_.progressRange(low, high);
    readPosition_ = std::clamp(position, low, high);
    // An empty range would make showShare divide by zero.
    if (high > low) showShare(readPosition_ - low, high - low);
}

void BatchControls::showShare(long long numerator, long long denominator) {
    int low = 0, high = 0;
    window_.progressRange(low, high);
    long long span = high - low;
    // With a range of 0 to 100, index 1 of 4 and a read half done, (100 + 50) / 4 gives 37.
    long long position = low + (span * index_ + span * numerator / denominator) / count_;
    int next = static_cast<int>(std::clamp<long long>(position, low, high));
    if (next <= shown_) return;
    shown_ = next;
    window_.setProgressPosition(shown_);
}

void BatchControls::showMessage(std::string_view text) {
    messages_.emplace_back(text);
    if (showMessages_) window_.showMessage(text);
}

}  // namespace kvelt
