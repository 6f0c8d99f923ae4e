#pragma once

#include <nlohmann/json.hpp>

#include "files/exchange_profile.h"

namespace kvelt {

// The load profile as JSON: {"intervalMin", "factor", "days": [{"date": "2026-03-29",
// "intervals": [{"end": ISO 8601 local end with its UTC offset, "activeImported",
// "activeExported", "reactiveImported", "reactiveExported"}]}]}; a blank slot is null.
nlohmann::json profileJson(const LoadProfile& profile);

}  // namespace kvelt
