#pragma once

#include <functional>
#include <string>
#include <vector>

#include "archive/readings_archive.h"
#include "common/clock.h"
#include "common/file_ops.h"

namespace kvelt {

// Exchange files already on disk added to the archive: the files named, and in every folder
// named (with its subfolders) the files named as a read names them (N<serial><date>.<ext>).
// The files are only read.

struct RefusedFile {
    std::string path;
    std::string why;
};

struct ImportSummary {
    int files = 0;            // added now
    int alreadyArchived = 0;  // added before: nothing changed
    int64_t intervals = 0;    // in the files added now
    std::vector<RefusedFile> refused;
};

// The files an import of these paths takes, in name order within each folder; a path that
// is neither a file nor a folder is refused.
std::vector<std::string> exchangeFilesUnder(const std::vector<std::string>& paths, std::vector<RefusedFile>& refused);

// Adds each file, its read time the header's; progress(done, count) after each. A file that
// cannot be read or decoded, or that the archive did not take, is refused with the reason.
ImportSummary importExchangeFiles(ReadingsArchive& archive, const std::vector<std::string>& files,
                                  const Clock& clock, FileOps& fileOps,
                                  const std::function<void(std::size_t, std::size_t)>& progress);

}  // namespace kvelt
