#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/clock.h"
#include "common/file_ops.h"
#include "files/ports_file.h"
#include "link/byte_trace.h"
#include "link/port_resolution.h"
#include "poll/workspace.h"

namespace kvelt {

// The single instances a program runs with: the clock, the file system, the line (traced
// when asked), which device each port name means, and the Workspace wired to them. The
// window and kvelt-cli each make one at start-up and pass it on; nothing else is global.
struct ProgramInstances {
    ProgramInstances();
    ProgramInstances(const ProgramInstances&) = delete;
    ProgramInstances& operator=(const ProgramInstances&) = delete;

    Clock clock;
    PosixFileOps files;
    // The ports file beside kvelt.ini (the current folder, as for kvelt.ini).
    std::string portsFile{PortsFileName};
    // Told the first time a port is resolved through a ports file that has lines ignored,
    // or is ignored as a whole; kvelt-cli prints it on stderr.
    std::function<void(const PortsFile&)> portsFileIgnoredSome;
    PortResolver resolver;
    LinePortWithTrace line;
    // The Workspace holds the program's large fixed buffers: on the heap, once.
    std::unique_ptr<Workspace> workspace = std::make_unique<Workspace>(clock, files);

    // Opens the trace file (none when tracePath is empty) and gives the Workspace's link the
    // line and the resolver. False, with the reason in problem, when the trace file could not
    // be made; the line works untraced then.
    bool startLine(const std::string& tracePath, std::string& problem);

private:
    bool portsFileToldOf_ = false;
};

}  // namespace kvelt
