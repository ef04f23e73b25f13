// SPDX-License-Identifier: Apache-2.0
// The command line of vqcmn-trace.
#ifndef VQCMN_TRACE_TOOL_OPTIONS_H
#define VQCMN_TRACE_TOOL_OPTIONS_H

#include "trace_filter.h"

#include <chrono>
#include <string>
#include <vector>

namespace vqcmn::tracetool {

struct Options {
    std::vector<std::string> files; // one or two
    TraceFilter filter;
    bool follow = false;
    std::chrono::milliseconds maxTime{0}; // follow for at most this long; 0: for ever
    std::chrono::milliseconds poll{200};
    bool help = false;
    bool version = false;
};

// Fills `options` from argv[1..]; false with `error` set on a bad argument.
bool parseOptions(int argc, const char *const *argv, Options &options, std::string &error);

extern const char kUsage[];
extern const char kVersion[];

} // namespace vqcmn::tracetool

#endif // VQCMN_TRACE_TOOL_OPTIONS_H
