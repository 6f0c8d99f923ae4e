// kvelt-soak: the read command's soak on the virtual meter line (see tests/soak).
//
//   kvelt-soak --folder DIR [--polls N] [--seed S] [--depth D] [--disk-full PERCENT]
//              [--small-fs DIR]
//
// --small-fs names a mounted tmpfs of a few pages on which some disk-full polls keep their
// work folder; without it the full disk comes from the file seam only.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "soak/soak_campaign.h"

int main(int argc, char** argv) {
    kvelt::soak::SoakOptions options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string arg = argv[i];
        std::string value = argv[i + 1];
        if (arg == "--folder") options.folder = value;
        else if (arg == "--polls") options.polls = std::atoi(value.c_str());
        else if (arg == "--seed") options.seed = std::strtoull(value.c_str(), nullptr, 10);
        else if (arg == "--depth") options.depth = std::atoi(value.c_str());
        else if (arg == "--disk-full") options.diskFullPercent = std::atoi(value.c_str());
        else if (arg == "--small-fs") options.smallFileSystem = value;
        else {
            std::fprintf(stderr, "kvelt-soak: unexpected %s\n", arg.c_str());
            return 2;
        }
    }
    if (options.folder.empty()) {
        std::fprintf(stderr, "usage: kvelt-soak --folder DIR [--polls N] [--seed S] [--depth D]"
                             " [--disk-full PERCENT] [--small-fs DIR]\n");
        return 2;
    }
    options.progress = &std::cerr;
    kvelt::soak::SoakReport report = kvelt::soak::runSoak(options);
    for (const std::string& failure : report.failures) std::cout << "FAILED " << failure << '\n';
    std::cout << report.summaryLine() << std::endl;
    return report.allGood() ? 0 : 1;
}
