#pragma once

#include <string_view>

#include "common/broken_time.h"
#include "link/link_state.h"

namespace kvelt {

// Each builder overwrites requestFrame from its start and sets requestLength.
void buildSignOnRequest(LinkState& link, std::string_view modemNumber);
void buildCommandRequest(LinkState& link, std::string_view command);  // "0:1", "1:2", "1:3"
void buildProfileRequest(LinkState& link, const BrokenTime& day);     // its year, month, day
void buildClockSetRequest(LinkState& link, const BrokenTime& time);
void buildBreakRequest(LinkState& link);

}  // namespace kvelt
