#pragma once

#include <cstdint>
#include <string>

namespace kvelt {

// The pseudo-terminal that stands for the serial line. The line's side is the master; a
// client opens the slave device as it would open a serial port, as often as it likes:
//  - the line keeps a slave descriptor of its own open, so the master never sees a hang-up
//    between client sessions and the slave keeps its raw settings;
//  - it watches the slave device for closes: when a client closes it, the exclusive mode
//    the client may have set is cleared (else the next client could not open the device)
//    and bytes the client left unread are thrown away.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal() { close(); }

    bool open(uint32_t baud, std::string& error);
    void close();

    int masterFd() const { return master_; }
    int watchFd() const { return watch_; }   // readable when the slave was closed
    const std::string& slavePath() const { return slavePath_; }

    // Drains the close notices of the watch and makes the slave ready for the next client.
    void handleSlaveCloses();

private:
    int master_ = -1;
    int heldSlave_ = -1;
    int watch_ = -1;
    std::string slavePath_;
};

}  // namespace kvelt
