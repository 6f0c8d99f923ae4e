/*
 * Collects exchange files from the paths given and feeds them one at a time to the archive.
 * exchangeFilesUnder() turns files and folders into one flat list, and importExchangeFiles() loads
 * each entry into a shared image buffer, has it decoded and added, and sorts the outcome into
 * added, already archived or refused. A file that fails is noted with its reason and the import
 * goes on with the next.
 */
#include "archive/archive_import.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "archive/exchange_archiving.h"

namespace kvelt {

namespace {

// "N4242261130.a7k": N, the serial number and date in digits, a dot and three characters.
bool namedAsExchangeFile(const std::string& name) {
    std::size_t dot = name.find('.');
    // For "N4242261130.a7k" the first dot is at 11 and the size is 15, so 15 - 11 = 4 leaves a dot
    // and three characters; dot < 2 turns away a name with no digit after the N.
    if (name.size() < 2 || name[0] != 'N' || dot == std::string::npos || dot < 2 || name.size() - dot != 4)
        return false;
    return std::all_of(name.begin() + 1, name.begin() + static_cast<std::ptrdiff_t>(dot),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The file's bytes into the image; the reason when they cannot be had.
std::string loadImage(FileOps& files, const std::string& path, ExchangeImage& image) {
    FileOps::Handle file = files.openExistingFile(path.c_str());
    if (file == FileOps::NoFile) return "not opened";
    int64_t size = files.fileSize(file);
    std::string why;
    // The size is checked before the read, so that no more than ExchangeImage::Size bytes are ever
    // asked for.
    if (size < 0) why = "not read";
    else if (size > static_cast<int64_t>(ExchangeImage::Size)) why = "larger than any exchange file";
    else if (files.readFile(file, image.bytes, static_cast<std::size_t>(size)) != static_cast<std::size_t>(size))
        why = "not read";
    files.closeFile(file);
    image.exchangeLength = static_cast<int32_t>(std::max<int64_t>(size, 0));
    return why;
}

}  // namespace

std::vector<std::string> exchangeFilesUnder(const std::vector<std::string>& paths, std::vector<RefusedFile>& refused) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        std::error_code error;
        if (fs::is_regular_file(path, error)) {
            files.push_back(path);
            continue;
        }
        if (!fs::is_directory(path, error)) {
            refused.push_back({path, "no such file or folder"});
            continue;
        }
        std::vector<std::string> found;
        for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error)) {
            if (it->is_regular_file(error) && namedAsExchangeFile(it->path().filename().string()))
                found.push_back(it->path().string());
        }
        // increment() resets error on every round, so what is left here comes from the walk
        // itself; files found before it broke off are still taken.
        if (error) refused.push_back({path, "folder not read: " + error.message()});
        // The walk's order is unspecified, and where two files give values for the same interval
        // the one added later wins, so the order has to be fixed.
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

ImportSummary importExchangeFiles(ReadingsArchive& archive, const std::vector<std::string>& files,
                                  const Clock& clock, FileOps& fileOps,
                                  const std::function<void(std::size_t, std::size_t)>& progress) {
    ImportSummary summary;
    auto image = std::make_unique<ExchangeImage>();
    for (std::size_t index = 0; index < files.size(); ++index) {
        const std::string& path = files[index];
        std::string why = loadImage(fileOps, path, *image);
        if (!why.empty()) {
            summary.refused.push_back({path, why});
        } else {
            ReadFacts facts;
            facts.sourceFile = path;
            AddSummary added;
            ArchiveResult result = archiveExchangeImage(archive, *image, clock, facts, added);
            if (!result) summary.refused.push_back({path, result.detail});
            else if (added.alreadyArchived) ++summary.alreadyArchived;
            else {
                ++summary.files;
                summary.intervals += added.intervals;
            }
        }
        if (progress) progress(index + 1, files.size());
    }
    return summary;
}

}  // namespace kvelt
