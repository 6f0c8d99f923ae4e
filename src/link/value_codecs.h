#pragma once

#include <cstdint>

#include "link/meter_readout.h"

namespace kvelt {

// The scale of a channel (0..3, in channel order): the active or the reactive factor.
float channelFactor(const MeterReadout& readout, int channel);

// An energy total in kWh or kvarh: raw * factor * 0.0005 in extended precision.
double energyValue(int64_t raw, float factor);

// The energy of one profile interval: raw * factor * 0.001 in extended precision.
float profileValue(int32_t raw, float factor);

}  // namespace kvelt
