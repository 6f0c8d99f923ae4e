/*
 * Answers the archive questions of the window and words the results for the operator. A lookup
 * checks its input first, then opens the archive, then queries it, and stops at the first step
 * that fails with a status naming the reason. lookupMessage turns that status into text, while
 * gapRows and gapsSummary lay out a gaps result. The archive object is local to each lookup, so
 * none is kept between calls.
 */
#include "ui/archive_lookup.h"

#include <algorithm>

#include "common/cp1251.h"
#include "common/number_readers.h"
#include "files/folders.h"
#include "ui/display_formats.h"

namespace kvelt {

namespace {

// "2026.03.29", as the window shows the dates of its times.
std::string shownDate(int32_t date) { return dateText(date, '.'); }

// Opens the archive only when it is there; Found when opened.
LookupStatus openToLook(ReadingsArchive& archive, const std::string& path, std::string& detail) {
    // A missing archive gets its own status, apart from one that fails to open; only the latter
    // fills detail.
    ArchiveResult opened = archive.openExisting(path);
    if (opened) return LookupStatus::Found;
    if (opened.status == ArchiveResult::Missing) return LookupStatus::NoArchive;
    detail = opened.detail;
    return LookupStatus::NotRead;
}

}  // namespace

std::string archivePathOf(Workspace& workspace) {
    // The folders are worked out on first need, and later calls reuse the stored path.
    if (workspace.folders.archiveFile.empty()) takeStartFolders(workspace.folders, workspace.files);
    return std::string(workspace.folders.archiveFile.view());
}

DayRange defaultHistoryRange(const Clock& clock) {
    int32_t today = localDateOf(clock, clock.now());
    // Both ends count, hence the 1: on 20260330 the range starts 29 days earlier, at 20260301,
    // which makes 30 days.
    return {datePlusDays(today, 1 - DefaultHistoryDays), today};
}

int32_t defaultGapsSince(const Clock& clock) {
    // As the search ends yesterday, this gives 45 whole days: on 20260330 it runs from 20260213 to
    // 20260329.
    return datePlusDays(localDateOf(clock, clock.now()), -DefaultGapsDaysBack);
}

std::optional<int32_t> selectedMeterSerial(const Controls& controls) {
    int selected = controls.selectedLine(MeterList);
    // A negative index means that no line is selected.
    if (selected < 0) return std::nullopt;
    return readInteger(controls.line(MeterList, selected));
}

HistoryLookup lookUpHistory(const std::string& archivePath, std::optional<int32_t> serial, DayRange range) {
    HistoryLookup lookup;
    // Stored before the checks, so that a failed lookup still tells which days were asked for.
    lookup.range = range;
    if (!serial) {
        lookup.status = LookupStatus::NoMeterSelected;
        return lookup;
    }
    lookup.serial = *serial;
    // Dates written as yyyymmdd sort as plain integers, so this compares days correctly across
    // months and years.
    if (range.fromDay > range.toDay) {
        lookup.status = LookupStatus::BadRange;
        return lookup;
    }
    ReadingsArchive archive;
    // Found here means only that the archive opened; a failed or empty query below replaces it.
    lookup.status = openToLook(archive, archivePath, lookup.detail);
    if (lookup.status != LookupStatus::Found) return lookup;
    ArchiveResult read = archive.history(*serial, range.fromDay, range.toDay, lookup.intervals);
    if (!read) {
        lookup.status = LookupStatus::NotRead;
        lookup.detail = read.detail;
    } else if (lookup.intervals.empty()) {
        lookup.status = LookupStatus::NothingFound;
    }
    return lookup;
}

// Finds each meter's incomplete or unread days up to yesterday. There is no NothingFound here:
// when no meter lacks a day the status stays Found, and the summary shows a count of 0.
GapsLookup lookUpGaps(const std::string& archivePath, const std::vector<int32_t>& serials, int32_t sinceDay,
                      const Clock& clock) {
    GapsLookup lookup;
    // A sinceDay of today is already later than yesterday, so it ends as BadRange below.
    lookup.range = {sinceDay, datePlusDays(localDateOf(clock, clock.now()), -1)};
    if (serials.empty()) {
        lookup.status = LookupStatus::NoMeters;
        return lookup;
    }
    if (lookup.range.fromDay > lookup.range.toDay) {
        lookup.status = LookupStatus::BadRange;
        return lookup;
    }
    ReadingsArchive archive;
    lookup.status = openToLook(archive, archivePath, lookup.detail);
    if (lookup.status != LookupStatus::Found) return lookup;
    ArchiveResult found = findGaps(archive, serials, lookup.range.fromDay, lookup.range.toDay, lookup.meters);
    // The status changes to NotRead, but whatever findGaps had put in meters stays, so callers
    // must look at the status before using the list.
    if (!found) {
        lookup.status = LookupStatus::NotRead;
        lookup.detail = found.detail;
    }
    return lookup;
}

std::string lookupMessage(LookupStatus status, const std::string& archivePath, const std::string& detail) {
    switch (status) {
        case LookupStatus::Found: return {};
        case LookupStatus::NoMeterSelected: return std::string("Выберите прибор в списке приборов."_cp);
        case LookupStatus::NoMeters: return std::string("Список приборов пуст."_cp);
        case LookupStatus::BadRange: return std::string("Начальная дата позже конечной."_cp);
        case LookupStatus::NoArchive: return std::string("Архив показаний не найден:\n"_cp) + archivePath;
        case LookupStatus::NotRead:
            return std::string("Архив показаний не прочитан:\n"_cp) + archivePath + "\n" + detail;
        case LookupStatus::NothingFound:
            return std::string("В архиве нет показаний этого прибора за выбранные дни."_cp);
    }
    // Reached only by a value outside the enumeration, since each named status returns above.
    return {};
}

// Makes one row for each day with a gap, in the order of the meters and their days. A meter
// without gaps adds no row, so an empty table can still mean that meters were looked at.
std::vector<GapRow> gapRows(const std::vector<MeterGaps>& meters) {
    std::vector<GapRow> rows;
    for (const MeterGaps& meter : meters) {
        for (const DayGap& day : meter.days) {
            // The three counts start as dashes, and only an incomplete day replaces them. A day
            // never read thus shows no figures, which a 0 would suggest were counted.
            GapRow row{formatInteger(meter.serial), shownDate(day.day), {}, "-", "-", "-"};
            if (day.neverRead) {
                row.state = "не прочитан"_cp;
            } else {
                row.state = "неполный"_cp;
                row.intervals = formatInteger(day.intervalCount);
                row.blank = formatInteger(day.blank);
                row.missing = formatInteger(day.missing);
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::string gapsSummary(const GapsLookup& lookup) {
    // A meter counts once however many days it lacks, and the total includes meters without gaps.
    // Five meters, two of them with gaps, give 2 and 5 in the text.
    auto lacking = std::count_if(lookup.meters.begin(), lookup.meters.end(),
                                 [](const MeterGaps& meter) { return !meter.days.empty(); });
    return std::string("С "_cp) + shownDate(lookup.range.fromDay) + std::string(" по "_cp) +
           shownDate(lookup.range.toDay) + std::string(": с пропусками приборов "_cp) +
           formatInteger(static_cast<int32_t>(lacking)) + std::string(" из "_cp) +
           formatInteger(static_cast<int32_t>(lookup.meters.size()));
}

}  // namespace kvelt
