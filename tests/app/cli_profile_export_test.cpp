// kvelt-cli view --csv and the profile of view --json, run as a program on an exchange file
// read from the virtual line over both clock changes, checked against the file's bytes.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/file_test_support.h"
#include "common/little_endian.h"
#include "ui/seasons_file_fixture.h"

namespace kvelt::test {
namespace {

// The status stays -1 unless the program ended by itself, so it cannot be taken for an exit
// status.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The newline that ends the text adds no empty row, so the number of rows is the number of lines
// printed.
std::vector<std::string> rowsOf(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows;
}

// Empty fields are kept, the last one too: "t;;;;" gives five fields, four of them empty. The
// blank half-hours rely on this.
std::vector<std::string> fieldsOf(const std::string& row, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t at; (at = row.find(separator, start)) != std::string::npos; start = at + 1)
        fields.push_back(row.substr(start, at - start));
    fields.push_back(row.substr(start));
    return fields;
}

// Adds to the inherited fixture, which makes the exchange file, a way to run the built program on
// that file. The output goes through files because std::system returns nothing but a status.
class CliProfileExport : public SeasonsFileTest {
protected:
    // Runs kvelt-cli in a folder of its own (its kvelt.ini stays apart from the window's),
    // in the zone of the two clock changes.
    ProgramRun cli(const std::string& arguments) {
        std::string where = folder / "cli";
        std::filesystem::create_directories(where);
        // TZ is set for the program alone. The arguments go in unquoted, for the shell to split,
        // so a test must quote a path or a semicolon itself.
        std::string command = "cd '" + where + "' && TZ='" + TwoChangesZone + "' '" +
                              KVELT_BINARY_DIR + "/kvelt-cli' " + arguments + " >'" + where +
                              "/out.txt' 2>'" + where + "/err.txt'";
        int raw = std::system(command.c_str());
        ProgramRun run;
        // A program ended by a signal has no exit status and gives -1.
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.out = readText(where + "/out.txt");
        run.err = readText(where + "/err.txt");
        return run;
    }

};

TEST_F(CliProfileExport, CsvRowsAreTheFileRecordsAsStoredOrWithTheRatios) {
    std::vector<uint8_t> file = readAndView();
    ASSERT_FALSE(viewedFile.empty());

    // The factor is what a stored value is multiplied by before it is shown: 6.0 with the ratios,
    // 1.0 under --no-ratios.
    struct Case {
        std::string options;
        char separator;
        double factor;
    };
    for (const Case& c : {Case{"--csv", ';', 6.0}, Case{"--csv --separator ';' --no-ratios", ';', 1.0},
                          Case{"--no-ratios --csv --separator=,", ',', 1.0}}) {
        SCOPED_TRACE(c.options);
        ProgramRun run = cli("view '" + viewedFile + "' " + c.options);
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> rows = rowsOf(run.out);
        // A heading and one row for each half-hour. The day that loses an hour has 46, the one
        // that gains an hour 50, so 1 + 46 + 48 + 50 + 48 = 193.
        ASSERT_EQ(rows.size(), 1u + 46 + 48 + 50 + 48) << run.out.substr(0, 400);
        std::string header = "time;activeImported;activeExported;reactiveImported;reactiveExported";
        std::replace(header.begin(), header.end(), ';', c.separator);
        EXPECT_EQ(rows[0], header);

        // The offset walks the file while row walks the output. Each day is a header of 7 bytes,
        // then records of 16 bytes, four floats each.
        std::size_t offset = ExchangeImage::HeaderSize;
        std::size_t row = 1;
        for (const SeasonsDay& day : seasonsDays()) {
            offset += 7;  // the day's header
            for (int i = 0; i < day.records; ++i, ++row, offset += 16) {
                std::vector<std::string> fields = fieldsOf(rows[row], c.separator);
                ASSERT_EQ(fields.size(), 5u) << rows[row];
                // A row is stamped with the end of its half-hour: record 0 with 00:30, the last
                // with the next midnight. Elapsed seconds keep this true over a clock change, as
                // 46 * 1800 is 23 hours.
                EXPECT_EQ(fields[0], isoText(day.midnight + (i + 1) * 1800)) << "row " << row;
                for (int channel = 0; channel < 4; ++channel) {
                    float stored = getFloat(file.data() + offset + 4 * channel);
                    const std::string& shown = fields[static_cast<std::size_t>(channel) + 1];
                    // -1 in the file marks a blank value. It must come out as an empty field, with
                    // and without the ratios, and never as -6.
                    if (stored == -1.0f) {
                        EXPECT_EQ(shown, "") << "row " << row << " channel " << channel;
                    } else if (c.factor == 1.0) {
                        // Read back as a float, the text must give the very value stored, so
                        // enough digits have to be printed.
                        EXPECT_EQ(std::strtof(shown.c_str(), nullptr), stored)
                            << "row " << row << " channel " << channel;
                    } else {
                        // Here the product is made in double, so the text must carry a double's
                        // digits to compare equal.
                        EXPECT_EQ(std::strtod(shown.c_str(), nullptr), c.factor * stored)
                            << "row " << row << " channel " << channel;
                    }
                }
            }
        }
        // Row 0 is the heading and rows 1 to 46 the first day, so row 47 opens the second day. Its
        // four values are blank, which leaves just the separators.
        EXPECT_EQ(rows[47], std::string("2026-03-30T00:30:00+04:00") + std::string(4, c.separator))
            << "the blank slot of 03-30";
    }
}

TEST_F(CliProfileExport, JsonGainsTheDaysWithTheirIntervals) {
    std::vector<uint8_t> file = readAndView();
    ProgramRun run = cli("view '" + viewedFile + "' --json");
    ASSERT_EQ(run.status, 0) << run.err;
    nlohmann::json shown = nlohmann::json::parse(run.out);
    EXPECT_EQ(shown["serial"], "555") << "the header and readings stay";
    const nlohmann::json& days = shown["profile"]["days"];
    std::vector<SeasonsDay> expected = seasonsDays();
    ASSERT_EQ(days.size(), expected.size());
    for (std::size_t d = 0; d < days.size(); ++d)
        EXPECT_EQ(days[d]["intervals"].size(), static_cast<std::size_t>(expected[d].records)) << d;
    // The first value of the first record, past the file header and the 7 bytes of the day's
    // header.
    float first = getFloat(file.data() + ExchangeImage::HeaderSize + 7);
    EXPECT_EQ(days[0]["intervals"][0]["activeImported"].get<double>(), 6.0 * first);
    // What CSV shows as an empty field is null in JSON.
    EXPECT_TRUE(days[1]["intervals"][0]["activeImported"].is_null()) << "the blank slot of 03-30";
}

TEST_F(CliProfileExport, WrongExportOptionsAreUsageErrors) {
    // A character that is not allowed, two characters, two output forms at once, a separator
    // without --csv and one without its value.
    for (const char* options : {"--csv --separator ':'", "--csv --separator ';;'", "--csv --json",
                                "--separator ','", "--csv --separator"}) {
        ProgramRun run = cli(std::string("view some-file ") + options);
        // 64, not the 100 that view gives for a file that is not there: the words are refused
        // before some-file is looked for.
        EXPECT_EQ(run.status, 64) << options;
        EXPECT_TRUE(run.out.empty()) << options;
        EXPECT_TRUE(run.err.ends_with("; see kvelt-cli --help\n")) << run.err;
    }
}

}  // namespace
}  // namespace kvelt::test
