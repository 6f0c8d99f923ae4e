/*
 * Wires the program's long-lived objects together: the resolver gets a callback that reads the
 * ports file at each call, and startLine hands the Workspace's link pointers to this object's line
 * and resolver.
 */
#include "poll/program_instances.h"

namespace kvelt {

ProgramInstances::ProgramInstances() {
    resolver.setPortsTable([this] {
        PortsFile file = readPortsFile(files, portsFile);
        bool ignoredSome = !file.warnings.empty() || !portsFileStateText(file.state).empty();
        // The flag is set only when a listener is attached, so an earlier lookup doesn't use up
        // the one notice.
        if (ignoredSome && !portsFileToldOf_ && portsFileIgnoredSome) {
            portsFileToldOf_ = true;
            portsFileIgnoredSome(file);
        }
        return file.table;
    });
}

bool ProgramInstances::startLine(const std::string& tracePath, std::string& problem) {
    bool started = line.start(tracePath, problem);
    workspace->link.port = &line.port();
    workspace->link.resolver = &resolver;
    return started;
}

}  // namespace kvelt
