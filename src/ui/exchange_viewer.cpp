#include "ui/exchange_viewer.h"

#include <cstring>
#include <string>

#include "common/cp1251.h"
#include "common/number_readers.h"
#include "files/exchange_file.h"
#include "files/file_messages.h"
#include "files/file_replacement.h"
#include "common/little_endian.h"
#include "files/exchange_profile.h"
#include "ui/display_formats.h"
#include "ui/shown_lists.h"

namespace kvelt {

namespace {

constexpr std::string_view NoFileChosenText = "Не выбран файл"_cp;
constexpr std::string_view TooLargeText = "Размер файла превышает 2х месячный профиль."_cp;
constexpr std::string_view NotReadText = "Не прочитан файл "_cp;
constexpr std::string_view UnknownFormatText = "Формат не определен"_cp;

// The smallest file the view can show: the header and the four readings that end it.
constexpr int64_t ReadingsSize = 4 * 8;
constexpr int64_t SmallestViewable = static_cast<int64_t>(ExchangeImage::HeaderSize) +
                                     ReadingsSize;

// The name without its folder.
std::string_view fileTitle(std::string_view path) {
    std::size_t slash = path.rfind(PathSeparator);
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The first three bytes, taken as signed, must look like BCD of century, year and month.
bool looksLikeExchangeHeader(const uint8_t* bytes) {
    constexpr int8_t Limits[3] = {0x20, 0x30, 0x12};
    for (int i = 0; i < 3; ++i) {
        int8_t value = static_cast<int8_t>(bytes[i]);
        if (value > Limits[i] || (bytes[i] & 0x0F) > 9) return false;
    }
    return true;
}

// Reads the chosen file into the buffer; None when it is there whole, else why not, after
// its message. The file is closed on every path and the buffer is not read past the file's
// bytes. Only an existing regular file is opened: a missing name is not made, and a FIFO,
// socket or device is refused at once, without waiting on it and without removing anything.
ViewStop readIntoBuffer(Workspace& workspace, Controls& controls, const char* path, int64_t& size) {
    FileOps& files = workspace.files;
    FileOps::Handle file = files.openExistingFile(path);
    if (file == FileOps::NoFile) {
        showPathMessage(controls, NotOpenedText, path);
        return ViewStop::NotOpened;
    }
    size = files.fileSize(file);
    if (size > static_cast<int64_t>(ExchangeImage::Size)) {
        files.closeFile(file);
        controls.showMessage(TooLargeText);
        return ViewStop::TooLarge;
    }
    if (size < 0) {
        files.closeFile(file);
        showPathMessage(controls, NotReadText, path);
        return ViewStop::NotRead;
    }
    if (size < SmallestViewable) {
        // Too short for a header and the readings.
        files.closeFile(file);
        controls.showMessage(UnknownFormatText);
        return ViewStop::UnknownFormat;
    }
    std::size_t read = files.readFile(file, workspace.profile.bytes,
                                      static_cast<std::size_t>(size));
    files.closeFile(file);
    if (read != static_cast<std::size_t>(size)) {
        showPathMessage(controls, NotReadText, path);
        return ViewStop::NotRead;
    }
    return ViewStop::None;
}

// The header's ratios and the four readings the buffer's file ends with, shown with factor.
ViewedExchange viewedValues(const ExchangeImage& profile, int64_t size, bool withRatios) {
    const uint8_t* bytes = profile.bytes;
    ViewedExchange shown;
    shown.serialNumber = getInt32(bytes + ExchangeHeaderOffset::SerialNumber);
    std::memcpy(shown.headerTime.data(), bytes + ExchangeHeaderOffset::Time, shown.headerTime.size());
    shown.kti = getFloat(bytes + ExchangeHeaderOffset::Kti);
    shown.ktu = getFloat(bytes + ExchangeHeaderOffset::Ktu);
    shown.mk = getInt32(bytes + ExchangeHeaderOffset::Mk);
    shown.withRatios = withRatios;
    double factor = readingsFactor(shown.kti, shown.ktu, withRatios);
    const uint8_t* readings = bytes + size - ReadingsSize;
    for (std::size_t channel = 0; channel < shown.readings.size(); ++channel)
        shown.readings[channel] = factor * getDouble(readings + 8 * channel);
    return shown;
}

}  // namespace

HeaderTimeText formatHeaderTime(const uint8_t* timeStamp7) {
    // What follows the characters of each byte.
    constexpr char After[7] = {0, '.', '.', ' ', ':', ':', 0};
    HeaderTimeText shown;
    std::size_t at = 0;
    for (int i = 0; i < 7; ++i) {
        shown.text[at++] = static_cast<char>('0' + (timeStamp7[i] >> 4));
        shown.text[at++] = static_cast<char>('0' + (timeStamp7[i] & 0x0F));
        if (After[i] != 0) shown.text[at++] = After[i];
    }
    shown.text[at] = '\0';
    return shown;
}

ViewOutcome viewExchangeFile(Workspace& workspace, Controls& controls) {
    ViewOutcome outcome;
    controls.clearList(ProtocolList);
    std::string chosen;
    if (!controls.chooseFile(workFolderPath(workspace.settings, workspace.folders).view(), chosen)) {
        controls.showMessage(NoFileChosenText);
        return outcome;
    }
    outcome.path = chosen;
    ExchangeImage& profile = workspace.profile;
    // The list shows the name in the code page of the window's texts.
    showOneLine(controls, ExchangeFileList, utf8ToCp1251(fileTitle(chosen)));
    if (chosen.size() >= ExchangeImage::FileNameSize) {
        // A path that does not fit the file name is never cut and opened.
        controls.clearList(ExchangeFileList);
        showPathMessage(controls, NotOpenedText, chosen);
        outcome.stop = ViewStop::NotOpened;
        return outcome;
    }
    std::memcpy(profile.exchangeFileName, chosen.data(), chosen.size());
    profile.exchangeFileName[chosen.size()] = '\0';

    int64_t size = 0;
    outcome.stop = readIntoBuffer(workspace, controls, profile.exchangeFileName, size);
    if (outcome.stop == ViewStop::None && !looksLikeExchangeHeader(profile.bytes)) {
        controls.showMessage(UnknownFormatText);
        outcome.stop = ViewStop::UnknownFormat;
    }
    if (outcome.stop != ViewStop::None) {
        // The buffer does not hold an accepted file: nothing may be rewritten from it.
        controls.clearList(ExchangeFileList);
        return outcome;
    }
    // The image the rewrite may write back, and no more.
    profile.exchangeLength = static_cast<int32_t>(size);

    outcome.shown = viewedValues(profile, size, controls.isChecked(RatiosCheck));
    const ViewedExchange& shown = outcome.shown;
    CurrentMeter& meter = workspace.meter;
    meter.kti = shown.kti;
    controls.setText(ViewKtiEdit, formatRatio(meter.kti));
    meter.ktu = shown.ktu;
    controls.setText(ViewKtuEdit, formatRatio(meter.ktu));
    meter.mk = shown.mk;
    controls.setText(ViewMkEdit, formatInteger(meter.mk));
    showOneLine(controls, MeterNumberList, formatInteger(shown.serialNumber));
    showOneLine(controls, MeterClockList, formatHeaderTime(shown.headerTime.data()).view());

    const uint8_t* readings = profile.bytes + size - ReadingsSize;
    for (int channel = 0; channel < 4; ++channel) {
        meter.readings[channel] = getDouble(readings + 8 * channel);
        showOneLine(controls, ReadingLists[channel],
                    formatReading(shown.readings[static_cast<std::size_t>(channel)]));
    }
    return outcome;
}

RewriteOutcome rewriteExchangeFile(Workspace& workspace, Controls& controls) {
    RewriteOutcome outcome;
    if (controls.lineCount(ExchangeFileList) == 0) return outcome;
    controls.clearList(ExchangeFileList);
    outcome.attempted = true;

    ExchangeImage& profile = workspace.profile;
    uint8_t* bytes = profile.bytes;
    putFloat(bytes + ExchangeHeaderOffset::Kti,
             static_cast<float>(readDecimal(controls.text(ViewKtiEdit))));
    putFloat(bytes + ExchangeHeaderOffset::Ktu,
             static_cast<float>(readDecimal(controls.text(ViewKtuEdit))));
    putInt32(bytes + ExchangeHeaderOffset::Mk, readInteger(controls.text(ViewMkEdit)));
    outcome.written = viewedValues(profile, profile.exchangeLength, controls.isChecked(RatiosCheck));

    FileOps& files = workspace.files;
    const char* path = profile.exchangeFileName;
    outcome.exchangeFile.path = path;
    // The viewed file must still be there: a file removed since the view is not made again.
    PathText target(path);
    FileReplacement replacement(files, target);
    if (!replacement.open(FileReplacement::MustExist)) {
        showPathMessage(controls, NotOpenedText, path);
        outcome.exchangeFile.result = FileResult{FileResult::NotOpened};
        return outcome;
    }
    int64_t size = files.fileSize(replacement.heldFile());
    if (size < 0) {
        showPathMessage(controls, NotWrittenText, path, FreeRoomHint);
        outcome.exchangeFile.result = FileResult{FileResult::NotWritten};
        return outcome;
    }

    // As many bytes as the file has now, but never more than the view read.
    int64_t viewed = profile.exchangeLength;
    if (viewed < 0) viewed = 0;
    if (viewed > static_cast<int64_t>(ExchangeImage::Size))
        viewed = static_cast<int64_t>(ExchangeImage::Size);
    int64_t count = size < viewed ? size : viewed;

    bool written = replacement.write(bytes, static_cast<std::size_t>(count)) &&
                   replacement.finish() == FileReplacement::Replaced;
    if (!written) showPathMessage(controls, NotWrittenText, path, FreeRoomHint);
    outcome.exchangeFile.result = FileResult{written ? FileResult::Written : FileResult::NotWritten};
    return outcome;
}

}  // namespace kvelt
