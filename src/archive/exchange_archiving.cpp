/*
 * Decodes an exchange image, digests its bytes and passes both to the archive's add(), turning a
 * decoding failure into NotRead before the archive is touched.
 */
#include "archive/exchange_archiving.h"

namespace kvelt {

ArchiveResult archiveExchangeImage(ReadingsArchive& archive, const ExchangeImage& image, const Clock& clock,
                                   const ReadFacts& facts, AddSummary& summary) {
    summary = AddSummary{};
    LoadProfile profile;
    switch (readLoadProfile(image, clock, false, profile)) {
        case ProfileReadStatus::Read: break;
        case ProfileReadStatus::NotExchange: return {ArchiveResult::NotRead, "not an exchange file"};
        case ProfileReadStatus::Malformed:
            return {ArchiveResult::NotRead, "the load profile does not fit the file's length"};
    }
    // Only exchangeLength bytes count, so what an earlier, longer file left in a reused image
    // cannot change the digest.
    uint64_t digest = exchangeDigest(image.bytes, static_cast<std::size_t>(image.exchangeLength));
    ReadFacts known = facts;
    if (!known.readTime && profile.file.headerTime) {
        BrokenTime headerTime = *profile.file.headerTime;
        known.readTime = clock.toCalendar(headerTime);
    }
    return archive.add(profile, digest, known, summary);
}

}  // namespace kvelt
