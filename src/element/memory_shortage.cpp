// The per-thread count of failed name and path copies.
#include "element/memory_shortage.h"

namespace vqcmn::element {

namespace {
// Initial-exec spares the lookup call on every add and rename; eight bytes fit
// the reserve that the loader keeps for libraries loaded at run time.
thread_local unsigned long shortages __attribute__((tls_model("initial-exec"))) = 0;
} // namespace

void noteMemoryShortage() noexcept {
    ++shortages;
}

unsigned long memoryShortages() noexcept {
    return shortages;
}

} // namespace vqcmn::element
