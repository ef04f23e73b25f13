#include "trace_filter.h"

#include <algorithm>
#include <cctype>

namespace vqcmn::tracetool {

namespace {

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool objectMatches(const std::string &pattern, const std::string &object) {
    if (!pattern.empty() && pattern.back() == '*')
        return object.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    // The column holds at most 35 bytes of a longer identifier.
    return object == std::string_view(pattern).substr(0, kObjectColumn);
}

} // namespace

bool TraceFilter::empty() const {
    return levels.empty() && groups.empty() && objects.empty() && threads.empty();
}

bool TraceFilter::accepts(const TraceLine &line) const {
    if (!levels.empty() && !levels.contains(line.level))
        return false;
    if (!groups.empty() && !groups.contains(upper(line.group)))
        return false;
    if (!threads.empty() && !threads.contains(line.thread))
        return false;
    if (!objects.empty() && std::none_of(objects.begin(), objects.end(), [&](const std::string &p) {
            return objectMatches(p, line.object);
        }))
        return false;
    return true;
}

bool LineSelector::show(std::string_view rawLine) {
    if (auto line = parseTraceLine(rawLine))
        lastShown_ = filter_.accepts(*line);
    return lastShown_;
}

} // namespace vqcmn::tracetool
