#include "poll/program_instances.h"

namespace kvelt {

bool ProgramInstances::startLine(const std::string& tracePath, std::string& problem) {
    bool started = line.start(tracePath, problem);
    workspace->link.port = &line.port();
    workspace->link.resolver = &resolver;
    return started;
}

}  // namespace kvelt
