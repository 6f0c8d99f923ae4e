/*
 * Runs a program in a forked child with its output discarded, timing it from just before the fork
 * until wait4 has collected its status and resource usage.
 */
#include "bench/child_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace kvelt::bench {

int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ChildRun runChild(const std::string& folder, const std::vector<std::string>& args) {
    // Built before the fork, because allocating in the child could hang on a lock another thread
    // held.
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ChildRun run;
    run.startNs = steadyNs();
    pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls here: the line's thread runs in the parent.
        int devNull = ::open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, 1);
            dup2(devNull, 2);
        }
        // The directory changes first, so a relative args[0] is resolved against folder.
        if (chdir(folder.c_str()) != 0) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    rusage usage{};
    int status = 0;
    wait4(child, &status, 0, &usage);
    run.endNs = steadyNs();
    // An exit with 3 gives 3; death by a signal gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.maxRssKb = usage.ru_maxrss;
    return run;
}

}  // namespace kvelt::bench
