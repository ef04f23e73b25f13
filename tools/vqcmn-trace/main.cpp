// SPDX-License-Identifier: Apache-2.0
// vqcmn-trace: prints a trace's files in the order they were written.
#include "options.h"
#include "trace_files.h"

#include <iostream>

// Runs parse, print and optional follow in that order, writing trace lines to standard output and
// errors and notices to standard error, so that the output can be piped without stray messages.
int main(int argc, char **argv) {
    using namespace vqcmn::tracetool;
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::cerr << "vqcmn-trace: " << error << "\n"
                  << "Try 'vqcmn-trace --help'.\n";
        return 2;
    }
    if (options.help || options.version) {
        std::cout << (options.help ? kUsage : kVersion);
        return 0;
    }
    std::ios::sync_with_stdio(false);
    TraceReader reader(options.files, options.filter, std::cout);
    if (!reader.printAll(options.follow, error)) {
        std::cerr << "vqcmn-trace: " << error << "\n";
        return 1;
    }
    // Paths land here only with --follow; without it, printAll fails on a file that does not
    // exist.
    for (const auto &path : reader.missing())
        std::cerr << "vqcmn-trace: waiting for '" << path << "' to appear\n";
    if (options.follow)
        reader.follow(options.poll, options.maxTime);
    return std::cout.good() ? 0 : 1;
}
