#include "ui/readings_report.h"

#include "common/cp1251.h"
#include "files/exchange_profile.h"
#include "ui/display_formats.h"

namespace kvelt {

namespace {

// The labels of the four readings in the log, in channel order.
constexpr std::string_view ReadingLabels[4] = {
    "\n\r Активная энергия потр. - "_cp,
    "\n\r Активная энергия выд. - "_cp,
    "\n\r Реактивная энергия потр. - "_cp,
    "\n\r Реактивная энергия выд. - "_cp,
};

}  // namespace

ReadingTexts formatReadingTexts(const CurrentMeter& meter) {
    double factor = readingsFactor(meter.kti, meter.ktu, meter.withRatios != 0);
    ReadingTexts result;
    result.scaled = factor != 1.0;
    for (int channel = 0; channel < 4; ++channel)
        result.texts[channel] = formatReading(meter.readings[channel] * factor);
    return result;
}

void writeReadingsBlock(LogText& logText, std::string_view serialText,
                        const ReadingTexts& readings) {
    // "счетчикa" ends in a Latin a and " c учетом" begins with a Latin c, as the log always had.
    logText.assign("\n\r     Показания счетчикa номер N"_cp);
    logText.append(serialText);
    logText.append(" в кВт*час или кВар*час"_cp);
    if (readings.scaled) logText.append(" c учетом KTI*KTU"_cp);
    for (int channel = 0; channel < 4; ++channel) {
        logText.append(ReadingLabels[channel]);
        logText.append(readings.texts[channel]);
    }
    logText.append("\n\r");
}

}  // namespace kvelt
