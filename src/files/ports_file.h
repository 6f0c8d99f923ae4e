#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_ops.h"
#include "files/file_result.h"
#include "common/device_text.h"
#include "common/port_assignments.h"

namespace kvelt {

// kvelt-ports.conf, a small text file beside kvelt.ini that says which device each port
// name of the window means:
//     # comment
//     COM1=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3ZQ1-if00-port0
//     COM2=tcp:192.168.1.50:4001
//     COM2.allowance-ms=80
// What an editor adds harmlessly is taken: a byte-order mark, CR before LF, spaces around
// '=', "com" in any case. Every other line that is not understood is ignored, and named
// with its number and why, never guessed at.

inline constexpr std::string_view PortsFileName = "kvelt-ports.conf";
// A file of a few lines; anything larger is no ports file and is not read.
inline constexpr std::size_t PortsFileSizeLimit = 64 * 1024;
inline constexpr uint32_t MaxAllowanceMs = 99999;

enum class PortsLineFault : uint8_t {
    NotAssignment,  // no '='
    UnknownName,    // not COM1..COM4 or COMn.allowance-ms
    NoValue,
    BadAllowance,   // not a whole number of milliseconds 0..MaxAllowanceMs
    BadDevice,      // see deviceFault
    SetAgain,       // a later line sets the same thing, and counts
};

struct PortsFileWarning {
    int line = 0;      // from 1
    std::string text;  // the line, without the spaces and CR around it
    PortsLineFault fault = PortsLineFault::NotAssignment;
    DeviceTextFault deviceFault = DeviceTextFault::None;  // for BadDevice
    int laterLine = 0;                                    // for SetAgain
};

enum class PortsFileState : uint8_t {
    Absent,      // no file: every port takes its default
    Read,
    NotRegular,  // a FIFO, a device, a folder, a link to one of them: ignored
    TooLarge,    // over PortsFileSizeLimit: ignored
    Unreadable,  // no permission, or held by a writer throughout the wait: ignored
};

struct PortsFile {
    PortsFileState state = PortsFileState::Absent;
    PortsConfig table;
    std::vector<PortsFileWarning> warnings;
};

PortsFile decodePortsFile(std::string_view text);
// The text of a new file holding the table.
std::string encodePortsFile(const PortsConfig& table);
// The file with each port's device line set to `devices` (an empty device: no line, the
// default order), the first line of a port taking the new device in its place and a repeated
// one going; every other line stays as it was: comments, allowances, lines not understood.
std::string updatedPortsFile(std::string_view oldText, const std::array<std::string, PortNameCount>& devices);

// Reads the file as the other stored files are read: a regular file only, opened without
// waiting on it, at most PortsFileSizeLimit bytes.
PortsFile readPortsFile(FileOps& files, const std::string& path);
// The file's table as the link's PortResolver takes it: read again on every call, with what
// it ignores left out.
std::function<PortsConfig()> portsTableOf(FileOps& files, std::string path);
// Sets the ports' devices in the file (see updatedPortsFile) through FileReplacement: the old
// text is read from the file held for the replacement; on failure the old file stays.
FileResult savePortDevices(FileOps& files, const std::string& path,
                           const std::array<std::string, PortNameCount>& devices);

// "line 5: COM5=/dev/ttyS9: not a port name (COM1..COM4), ignored": for kvelt-cli.
std::string portsFileWarningText(const PortsFileWarning& warning);
// "not a regular file, ignored", or empty when the file was read or is absent.
std::string_view portsFileStateText(PortsFileState state);

}  // namespace kvelt
