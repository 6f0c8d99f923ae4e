/*
 * Names, heads and saves the exchange file held in an ExchangeImage. prepareExchangeFile puts the
 * path and the header into the image; storeExchangeFile then takes path, length and bytes from it
 * alone, so it has to run second.
 */
#include "files/exchange_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/base36.h"
#include "common/time_codecs.h"
#include "files/file_messages.h"
#include "files/file_replacement.h"
#include "common/little_endian.h"

namespace kvelt {

namespace {

char base36At(int32_t index) {
    // The clamp keeps the lookup inside the 36 digits whatever date comes in.
    return Base36Digits[std::clamp(index, 0, 35)];
}

}  // namespace

ExchangeFileName exchangeFileNameFor(int32_t serialNumber, const BrokenTime& lastRecord,
                                     const BrokenTime& pollClock) {
    // The year as the decimal text of (year - 1900) without its first character.
    char yearText[12];
    // 2024 is held as 124, and skipping the first character leaves "24".
    std::snprintf(yearText, sizeof yearText, "%d", lastRecord.yearSince1900);

    int32_t codeYear = pollClock.yearSince1900 + 1900;
    if (codeYear < 2000 || codeYear > 2035) codeYear = 2035;

    ExchangeFileName name;
    // The digits before the point date the last record, the three after it the poll: a poll on 6
    // March 2024 uses the Base36 indexes 24, 3 and 6.
    int n = std::snprintf(name.text, sizeof name.text, "N%d%s%02d%02d.%c%c%c", serialNumber,
                          yearText + 1, lastRecord.month + 1, lastRecord.dayOfMonth,
                          base36At(codeYear - 2000), base36At(pollClock.month + 1),
                          base36At(pollClock.dayOfMonth));
    // snprintf returns the length the whole text would need, so it is limited to what the buffer
    // holds.
    name.length = n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n),
                                                    sizeof name.text - 1);
    return name;
}

void writeExchangeHeader(uint8_t* bytes, const BrokenTime& meterClock, const CurrentMeter& meter,
                         uint8_t contentFlags, uint8_t profileIntervalMin, uint8_t dayCount) {
    namespace At = ExchangeHeaderOffset;
    writeTimeStamp7(bytes + At::Time, meterClock);
    putInt32(bytes + At::SerialNumber, meter.serialNumber);
    bytes[At::ContentFlags] = contentFlags;
    putInt32(bytes + At::Mk, meter.mk);
    putFloat(bytes + At::Kti, meter.kti);
    putFloat(bytes + At::Ktu, meter.ktu);
    bytes[At::ProfileIntervalMin] = profileIntervalMin;
    bytes[At::DayCount] = dayCount;
    bytes[At::Reserved] = 0;
}

void prepareExchangeFile(ExchangeImage& profile, const CurrentMeter& meter,
                         const Folders& folders, const Clock& clock,
                         const ExchangePollValues& poll) {
    if (!profile.exchangeReady) return;

    ExchangeFileName name =
        exchangeFileNameFor(meter.serialNumber, clock.toLocal(poll.lastRecordTime), poll.pollClock);
    PathText path = pathInFolder(folders.dayFolder, {name.text, name.length});
    // Zeroing first ends the copied path with a zero byte and leaves the name empty, not cut or
    // stale, when the path overflowed.
    std::memset(profile.exchangeFileName, 0, sizeof profile.exchangeFileName);
    if (path.usable()) std::memcpy(profile.exchangeFileName, path.text, path.length);

    // The header takes contentFlags and dayCount from the image, so it must be written before they
    // are cleared below.
    writeExchangeHeader(profile.bytes, poll.meterClock, meter, profile.contentFlags,
                        poll.profileIntervalMin, profile.dayCount);
    profile.dayCount = 0;
    profile.contentFlags = 0;
    // With the flag down, a second call changes nothing until it is set again.
    profile.exchangeReady = 0;
}

FileResult storeExchangeFile(const ExchangeImage& profile, FileOps& files, MessageSink& messages) {
    PathText path(std::string_view(
        profile.exchangeFileName, strnlen(profile.exchangeFileName, sizeof profile.exchangeFileName - 1)));
    FileReplacement replacement(files, path);
    if (!replacement.open()) {
        showPathMessage(messages, NotOpenedText, path.view());
        return {FileResult::NotOpened};
    }
    // A negative length becomes 0 and one beyond the buffer becomes its size, so the write never
    // reads outside bytes.
    std::size_t length = static_cast<std::size_t>(
        std::clamp<int32_t>(profile.exchangeLength, 0, static_cast<int32_t>(ExchangeImage::Size)));
    replacement.write(profile.bytes, length);
    if (replacement.finish() != FileReplacement::Replaced) {
        showPathMessage(messages, NotWrittenText, path.view(), FreeRoomHint);
        return {FileResult::NotWritten};
    }
    return {FileResult::Written};
}

}  // namespace kvelt
