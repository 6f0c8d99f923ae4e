// kvelt-archive-bench: the readings archive on a generated line. Writes exchange files of
// METERS meters over DAYS days (files of 30 days each, as nightly reads of a month would
// leave) with the files layer's writer, then times their import, the history of one
// meter's whole span, and the gaps of every meter over the last 30 days; prints the
// archive's size per meter-year.
//
// With --line-meters N, a second archive of N meters over 30 days times the gaps of a
// whole line.
//
//   kvelt-archive-bench --work DIR [--meters N] [--days N] [--line-meters N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_gaps.h"
#include "archive/archive_import.h"
#include "archive/readings_archive.h"
#include "common/little_endian.h"
#include "common/time_codecs.h"
#include "files/exchange_file.h"
#include "ui/archive_history.h"

namespace {

using namespace kvelt;

constexpr int DaysPerFile = 30;
constexpr int IntervalsPerDay = 48;  // the bench runs in UTC: no day of 46 or 50
constexpr int32_t FirstSerial = 100001;
constexpr int32_t FirstMidnight = 1735689600;  // 2025-01-01 00:00 UTC

class QuietMessages : public MessageSink {
public:
    void showMessage(std::string_view text) override { std::fprintf(stderr, "%.*s\n", int(text.size()), text.data()); }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One exchange file of `days` whole days from the day `firstDay` after FirstMidnight.
bool writeFile(const std::string& folder, int32_t serial, int firstDay, int days, const Clock& clock,
               ExchangeImage& image, FileOps& files) {
    image.exchangeLength = 0;
    std::size_t at = ExchangeImage::HeaderSize;
    for (int d = 0; d < days; ++d) {
        int32_t midnight = FirstMidnight + (firstDay + d) * 86400;
        writeTimeStamp7(image.bytes + at, clock.toLocal(midnight));
        at += TimeStamp7Size;
        for (int slot = 0; slot < IntervalsPerDay; ++slot)
            for (int channel = 0; channel < 4; ++channel, at += 4)
                putFloat(image.bytes + at, 0.125f * static_cast<float>((slot + channel + serial) % 17));
    }
    int32_t lastRecord = FirstMidnight + (firstDay + days) * 86400;
    BrokenTime readClock = clock.toLocal(lastRecord + 600);
    writeTimeStamp7(image.bytes + at, readClock);
    at += TimeStamp7Size;
    for (int channel = 0; channel < 4; ++channel, at += 8) putDouble(image.bytes + at, 1000.0 + channel + firstDay);
    CurrentMeter meter;
    meter.serialNumber = serial;
    meter.kti = 1.0f;
    meter.ktu = 1.0f;
    meter.mk = 1;
    writeExchangeHeader(image.bytes, readClock, meter, ExchangeImage::HasProfile | ExchangeImage::HasReadings, 30,
                        static_cast<uint8_t>(days));
    image.exchangeLength = static_cast<int32_t>(at);
    ExchangeFileName name = exchangeFileNameFor(serial, clock.toLocal(lastRecord), readClock);
    std::string path = folder + "/" + std::string(name.text, name.length);
    std::memcpy(image.exchangeFileName, path.c_str(), path.size() + 1);
    QuietMessages messages;
    return static_cast<bool>(storeExchangeFile(image, files, messages));
}

// Writes the exchange files of `meters` meters over `days` days under folder/files and
// imports them into folder/kvelt-archive.sqlite, timing the import alone.
bool generateAndImport(const std::string& folder, int meters, int days, const Clock& clock, FileOps& files,
                       ReadingsArchive& archive, ImportSummary& imported, double& importSec) {
    std::string filesFolder = folder + "/files";
    std::filesystem::create_directories(filesFolder);
    auto image = std::make_unique<ExchangeImage>();
    auto start = std::chrono::steady_clock::now();
    int written = 0;
    for (int m = 0; m < meters; ++m)
        for (int first = 0; first < days; first += DaysPerFile, ++written)
            if (!writeFile(filesFolder, FirstSerial + m, first, std::min(DaysPerFile, days - first), clock, *image,
                           files))
                return false;
    std::printf("generated %d exchange files (%d meters x %d days) in %.1f s\n", written, meters, days,
                secondsSince(start));

    if (ArchiveResult opened = archive.open(folder + "/kvelt-archive.sqlite"); !opened) {
        std::fprintf(stderr, "archive not opened: %s\n", opened.detail.c_str());
        return false;
    }
    start = std::chrono::steady_clock::now();
    std::vector<RefusedFile> refused;
    std::vector<std::string> found = exchangeFilesUnder({filesFolder}, refused);
    imported = importExchangeFiles(archive, found, clock, files, [](std::size_t, std::size_t) {});
    importSec = secondsSince(start);
    if (!imported.refused.empty() || imported.files != written) {
        std::fprintf(stderr, "import took %d of %d files, refused %zu\n", imported.files, written,
                     imported.refused.size());
        return false;
    }
    return true;
}

void printImport(const ImportSummary& imported, double importSec) {
    std::printf("import: %d files, %lld intervals in %.2f s: %.0f intervals/s\n", imported.files,
                static_cast<long long>(imported.intervals), importSec,
                static_cast<double>(imported.intervals) / importSec);
}

// The best of five runs of the gaps of meters serials from FirstSerial over the 30 days to
// lastDay, in milliseconds; the days with a gap found.
double bestGapsMs(ReadingsArchive& archive, int meters, int32_t lastDay, std::size_t& gapDays) {
    std::vector<int32_t> serials;
    for (int m = 0; m < meters; ++m) serials.push_back(FirstSerial + m);
    std::vector<MeterGaps> gaps;
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        if (!findGaps(archive, serials, datePlusDays(lastDay, -29), lastDay, gaps)) return -1;
        best = std::min(best, secondsSince(start) * 1000.0);
    }
    gapDays = 0;
    for (const MeterGaps& meter : gaps) gapDays += meter.days.size();
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::string work;
    int meters = 100;
    int days = 365;
    int lineMeters = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--work") == 0) work = argv[i + 1];
        else if (std::strcmp(argv[i], "--meters") == 0) meters = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--days") == 0) days = std::max(30, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--line-meters") == 0) lineMeters = std::max(0, std::atoi(argv[i + 1]));
    }
    if (work.empty()) {
        std::fprintf(stderr, "usage: kvelt-archive-bench --work DIR [--meters N] [--days N] [--line-meters N]\n");
        return 2;
    }
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    std::filesystem::remove_all(work);
    Clock clock;
    PosixFileOps files;
    auto owned = std::make_unique<ReadingsArchive>();
    ReadingsArchive& archive = *owned;
    std::string archivePath = work + "/year/kvelt-archive.sqlite";
    ImportSummary imported;
    double importSec = 0;
    if (!generateAndImport(work + "/year", meters, days, clock, files, archive, imported, importSec)) return 1;
    printImport(imported, importSec);

    int32_t firstDay = localDateOf(clock, FirstMidnight + 3600);
    int32_t lastDay = datePlusDays(firstDay, days - 1);
    std::vector<ArchivedInterval> history;
    double bestHistoryMs = 1e9;
    std::size_t csvBytes = 0;
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        if (!archive.history(FirstSerial, firstDay, lastDay, history)) return 1;
        csvBytes = formatHistoryCsv(history, true, ';').size();
        bestHistoryMs = std::min(bestHistoryMs, secondsSince(start) * 1000.0);
    }
    std::printf("history of one meter, %d days: %zu intervals (%zu bytes of CSV), best of 5: %.1f ms\n", days,
                history.size(), csvBytes, bestHistoryMs);

    std::size_t gapDays = 0;
    double gapsMs = bestGapsMs(archive, meters, lastDay, gapDays);
    if (gapsMs < 0) return 1;
    std::printf("gaps of %d meters over 30 days: %zu days with a gap, best of 5: %.1f ms\n", meters, gapDays, gapsMs);

    owned.reset();  // closing checkpoints the write-ahead log into the file
    uintmax_t size = std::filesystem::file_size(archivePath);
    std::error_code none;
    if (std::filesystem::exists(archivePath + "-wal", none)) size += std::filesystem::file_size(archivePath + "-wal");
    double meterYears = meters * days / 365.0;
    std::printf("archive: %.1f MB, %.0f KB per meter-year\n", static_cast<double>(size) / 1e6,
                static_cast<double>(size) / 1024.0 / meterYears);
    std::printf("SUMMARY archive: import %.0f intervals/s; history of a meter-year %.1f ms; gaps of %d meters x "
                "30 days %.1f ms; %.0f KB per meter-year\n",
                static_cast<double>(imported.intervals) / importSec, bestHistoryMs, meters, gapsMs,
                static_cast<double>(size) / 1024.0 / meterYears);

    // The gaps of a larger line over the month it was read.
    if (lineMeters > 0) {
        auto line = std::make_unique<ReadingsArchive>();
        if (!generateAndImport(work + "/line", lineMeters, 30, clock, files, *line, imported, importSec)) return 1;
        printImport(imported, importSec);
        double lineMs = bestGapsMs(*line, lineMeters, datePlusDays(firstDay, 29), gapDays);
        if (lineMs < 0) return 1;
        std::printf("gaps of %d meters over 30 days: %zu days with a gap, best of 5: %.1f ms\n", lineMeters, gapDays,
                    lineMs);
        std::printf("SUMMARY archive line: gaps of %d meters x 30 days %.1f ms\n", lineMeters, lineMs);
    }
    return 0;
}
