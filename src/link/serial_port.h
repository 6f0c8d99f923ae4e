#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kvelt {

// The serial port seam: what the link needs of a port, nothing more.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens the device for reading and writing, exclusively: fails while another opener holds it.
    virtual bool open(const std::string& devicePath) = 0;
    // 8 data bits, no parity, one stop bit at lineSpeed; every other setting left as it was.
    virtual bool setLine(uint32_t lineSpeed) = 0;
    // A read of n bytes ends at the latest after 2 * n + 100 ms, and once a byte has come,
    // at the first gap longer than interCharTimeoutMs. A write of n bytes ends at the latest
    // after 2 * n + 100 ms.
    virtual bool setTimeouts(uint32_t interCharTimeoutMs) = 0;
    virtual bool raiseRts() = 0;
    // Bytes written (fewer than count when the total time-out ended the write), or -1 when
    // the write failed, also after some of the bytes went out.
    virtual long write(const uint8_t* bytes, std::size_t count) = 0;
    // Bytes read (0 when the time-out passed without a byte), or -1 when the read failed.
    virtual long read(uint8_t* bytes, std::size_t count) = 0;
    virtual void close() = 0;
};

// The device behind a port name of combo box 1000: "COM1".."COM4" open the device named by
// the environment variable KVELT_COM1..KVELT_COM4, else /dev/ttyS0../dev/ttyS3. Any other
// name is taken as a device path.
std::string deviceForPortName(const std::string& portName);

// The POSIX termios implementation.
std::unique_ptr<SerialPort> makePosixSerialPort();

}  // namespace kvelt
