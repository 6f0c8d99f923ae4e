#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/read_outcome.h"

namespace kvelt {

// Why "Просмотр" showed nothing; None when it showed the file.
enum class ViewStop : uint8_t {
    None,
    NoFileChosen,
    NotOpened,      // missing, not a regular file, or a name too long to keep
    TooLarge,
    NotRead,
    UnknownFormat,  // too short, or its header is no exchange header
};

// An exchange file's header and readings as "Просмотр" shows them, as numbers.
struct ViewedExchange {
    int32_t serialNumber = 0;
    std::array<uint8_t, 7> headerTime{};  // the header's TimeStamp7, as stored
    float kti = 0.0f;
    float ktu = 0.0f;
    int32_t mk = 0;
    bool withRatios = false;
    std::array<double, 4> readings{};  // as shown: times KTI × KTU when withRatios
};

// What one view did.
struct ViewOutcome {
    ViewStop stop = ViewStop::NoFileChosen;
    std::string path;  // the file chosen, as the dialog gave it
    ViewedExchange shown;

    bool viewed() const { return stop == ViewStop::None; }
};

// What one "Запись файла" did: the ratios written and the readings they give, and the file.
struct RewriteOutcome {
    bool attempted = false;  // false when no viewed file was there to write
    ViewedExchange written;  // the header as written, readings times the new ratios
    FileOutcome exchangeFile;
};

}  // namespace kvelt
