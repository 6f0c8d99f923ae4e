#pragma once

#include "archive/readings_archive.h"
#include "common/clock.h"
#include "common/exchange_image.h"

namespace kvelt {

// An exchange file's image (as a read left it or a file was loaded) added to the archive:
// decoded with the values as stored, told apart from other files by its bytes.
// A read time not given is the header's (the meter clock the file was written with).
// NotRead when the image holds no exchange file that can be decoded.
ArchiveResult archiveExchangeImage(ReadingsArchive& archive, const ExchangeImage& image, const Clock& clock,
                                   const ReadFacts& facts, AddSummary& summary);

}  // namespace kvelt
