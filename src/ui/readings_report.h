#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/current_meter.h"
#include "common/log_text.h"

namespace kvelt {

// The four readings of the current meter as the window shows them: each multiplied by the
// readings factor (KTI × KTU when shown with ratios), with five decimals, in channel order.
struct ReadingTexts {
    std::array<std::string, 4> texts;
    bool scaled = false;  // the factor is not exactly 1.0: the log block says so
};
ReadingTexts formatReadingTexts(const CurrentMeter& meter);

// LogText := the readings block of the protocol log for the meter of serialText.
void writeReadingsBlock(LogText& logText, std::string_view serialText,
                        const ReadingTexts& readings);

}  // namespace kvelt
