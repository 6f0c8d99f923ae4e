#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvelt::fuzz {

// One input through one reader of meter replies or data files, as the program would run
// it, and the promises that reader keeps whatever the input. Each gives the promise the
// input broke, or an empty text. The fuzz targets (bench/fuzz) stop on a broken promise;
// the regression tests replay the inputs the fuzzers found.

// checkSignOnReply on the bytes of a sign-on read (at most 20); byte 20 picks the modem
// number.
std::string checkSignOn(const uint8_t* data, std::size_t size);
std::string checkMeterInfo(const uint8_t* data, std::size_t size);  // parseMeterInfoReply
std::string checkEnergy(const uint8_t* data, std::size_t size);     // parseEnergyReply
std::string checkDayEnergy(const uint8_t* data, std::size_t size);  // parseDayEnergyReply
std::string checkClock(const uint8_t* data, std::size_t size);      // parseClockReply
// parseProfileRecord: the first byte picks the line's index (1 to 52), the rest is the line.
std::string checkProfileRecord(const uint8_t* data, std::size_t size);
// runPoll on scripted reads (format in poll_script.h), then the exchange file it builds.
std::string checkPollReplies(const uint8_t* data, std::size_t size);
std::string checkSettingsFile(const uint8_t* data, std::size_t size);  // kvelt.ini
std::string checkRegisterFile(const uint8_t* data, std::size_t size);  // kvebaza.kvb
std::string checkExchangeView(const uint8_t* data, std::size_t size);  // view and rewrite

}  // namespace kvelt::fuzz
