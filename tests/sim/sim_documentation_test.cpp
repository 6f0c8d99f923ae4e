// Every option of kvelt-meter-sim's option table is named by its --help, its manual page and
// the README.

#include <gtest/gtest.h>

#include "sim/sim_options.h"
#include "support/program_documents.h"

namespace kvelt::test {
namespace {

TEST(SimDocumentation, HelpManualPageAndReadmeNameEveryOptionOfTheTable) {
    std::vector<std::string> options;
    for (const SimOption& option : simOptions()) options.emplace_back(option.name);
    expectOptionsDocumented("kvelt-meter-sim", {"Install", "Virtual meter line"}, options);
}

}  // namespace
}  // namespace kvelt::test
