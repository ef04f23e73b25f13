// Which trace lines to show.
//
// Each kind of condition (levels, groups, objects, threads) is a set of
// accepted values; an empty set accepts everything. A line is shown when
// every kind accepts it. Lines that are not trace lines (continuations of a
// text with a line break) go with the line before them.
#ifndef VQCMN_TRACE_TOOL_TRACE_FILTER_H
#define VQCMN_TRACE_TOOL_TRACE_FILTER_H

#include "trace_line.h"

#include <set>
#include <string>
#include <vector>

namespace vqcmn::tracetool {

struct TraceFilter {
    std::set<char> levels;            // 'E', 'W', 'I', ' '
    std::set<std::string> groups;     // codes as in the line, upper case
    std::vector<std::string> objects; // exact identifiers, or prefixes ending in '*'
    std::set<int> threads;            // 0 to 9999

    bool empty() const;
    bool accepts(const TraceLine &line) const;
};

// Keeps the decision for continuation lines from one line to the next.
class LineSelector {
public:
    explicit LineSelector(const TraceFilter &filter)
        : filter_(filter), lastShown_(filter.empty()) {}
    // Whether the raw line (without its end) is to be shown.
    bool show(std::string_view rawLine);

private:
    const TraceFilter &filter_;
    bool lastShown_;
};

} // namespace vqcmn::tracetool

#endif // VQCMN_TRACE_TOOL_TRACE_FILTER_H
