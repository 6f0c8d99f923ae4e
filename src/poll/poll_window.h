#pragma once

#include <cstdint>
#include <string>

#include "common/message_sink.h"

namespace kvelt {

// What the poll needs of the window: the expected serial number, the modal message of a
// serial-number mismatch (showMessage) and progress bar 1041. Texts are code page 1251.
class PollWindow : public MessageSink {
public:
    // The text of edit 1028 "Серийный номер" at the moment of the check.
    virtual std::string expectedSerialText() const = 0;

    virtual void progressRange(int& low, int& high) const = 0;
    virtual void setProgressPosition(int position) = 0;
    // Advances the bar by a signed 16-bit delta; the bar stops at its upper bound.
    virtual void stepProgress(int16_t delta) = 0;
    virtual void disableProgress() = 0;
};

}  // namespace kvelt
