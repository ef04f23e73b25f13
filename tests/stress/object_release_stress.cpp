// SPDX-License-Identifier: Apache-2.0
// Releases racing with reference tracing on: two threads drop the last two
// references of one object at once while every addRef and release writes its
// line. Exactly one release deletes, and neither touches the object after it
// has let go of its reference (AddressSanitizer reports any such access; in
// the plain build the freed object's table pointer is overwritten, so a late
// call through it crashes).
#include <vqcmn/object.h>
#include <vqcmn/trace.h>

#include <gtest/gtest.h>

#include <atomic>

#include "stress_rounds.h"

namespace {

class Counted : public VQCmnObject {
public:
    explicit Counted(std::atomic<int> &deaths) : VQCmnObject(TypeENT), deaths_(deaths) {}

protected:
    ~Counted() override { deaths_.fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<int> &deaths_;
};

// Switches reference tracing on for the process's trace and back at the end.
class ReferenceTracing {
public:
    explicit ReferenceTracing(unsigned long info, unsigned long debug) : trace_(getOPCTrace()) {
        for (int level = 0; level < 4; ++level) {
            saved_[level] = trace_->levels[level].load();
        }
        trace_->setLevels(GroupAll, GroupAll, info, debug);
    }
    ~ReferenceTracing() { trace_->setLevels(saved_[0], saved_[1], saved_[2], saved_[3]); }
    ReferenceTracing(const ReferenceTracing &) = delete;
    ReferenceTracing &operator=(const ReferenceTracing &) = delete;

private:
    VQCmnTrace *trace_;
    unsigned long saved_[4];
};

// Two owners release at once, with the identifier built before the race
// (the releases only read it) and not yet built (the first trace line builds
// and stores it), and with the "free" line of the deleting release on or off.
TEST(ObjectReleaseStress, LastTwoReleasesWithReferenceTracing) {
    const struct {
        const char *name;
        bool buildIdFirst;
        unsigned long info;
    } cases[] = {
        {"identifier built, free line on", true, GroupREF},
        {"identifier built lazily, free line on", false, GroupREF},
        {"identifier built, free line off", true, 0},
    };
    for (const auto &mode : cases) {
        SCOPED_TRACE(mode.name);
        ReferenceTracing on(mode.info, GroupREF);
        std::atomic<int> deaths{0};
        Counted *object = nullptr;
        std::atomic<long> zeros{0};
        const int bad = vqcmn::stress::countBadRounds(
            vqcmn::stress::rounds(20000),
            [&](int) {
                deaths.store(0);
                zeros.store(0);
                object = new Counted(deaths);
                object->addRef();
                if (mode.buildIdFirst) {
                    object->getObjTraceId();
                }
            },
            {[&](int) {
                 if (object->release() == 0)
                     zeros.fetch_add(1);
             },
             [&](int) {
                 if (object->release() == 0)
                     zeros.fetch_add(1);
             }},
            [&](int) { return deaths.load() != 1 || zeros.load() != 1; });
        EXPECT_EQ(bad, 0);
    }
}

} // namespace
