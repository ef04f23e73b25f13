// SPDX-License-Identifier: Apache-2.0
// The object base: count, keys, type codes, trace identifier, states, copies,
// heap, and its trace lines and object-log entry through the process's trace.
#include <vqcmn/object.h>
#include <vqcmn/testing.h>
#include <vqcmn/trace.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "list/engine.h"
#include "trace/trace_capture.h"

using tracetest::CaptureHandler;

namespace {

// Counts its destruction and its notifications.
class Probe : public VQCmnObject {
public:
    // The death counter belongs to the caller and must outlive the object, because the destructor
    // writes to it. With null, deaths are not counted.
    explicit Probe(unsigned long type = TypeENT, std::atomic<int> *deathCount = nullptr)
        : VQCmnObject(type), deaths(deathCount) {}
    // A copy takes over the call counters and the death counter pointer as well, so the deaths of
    // original and copy would add up in one counter.
    Probe(const Probe &other) = default;
    Probe &operator=(const Probe &other) = default;

    int stateCalls = 0;
    int targetCalls = 0;
    // Gives the identifier as it is stored now. It stays null after a reset, where getObjTraceId
    // would build one.
    const char *actual() { return getActObjTraceIdString(); }

protected:
    // Being protected, it keeps tests from deleting a Probe or placing one on the stack: an object
    // ends through its last release.
    ~Probe() override {
        if (deaths != nullptr) {
            ++*deaths;
        }
    }
    void onSetObjectState() override { ++stateCalls; }
    void onSetTargetObjectState() override { ++targetCalls; }

private:
    // Atomic because the last release, and with it the destructor, may run on whichever thread
    // comes last.
    std::atomic<int> *deaths;
};

// The text of %p is up to the C library, so the expected keys and identifiers are made here at run
// time. 32 bytes hold "0x", 16 digits and the terminator with room to spare.
std::string addressText(const void *address) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", address);
    return text;
}

// The creator owns the first reference. release returns what is left: 2 goes to 1, then to 0,
// which deletes the object, so only the outside counter may be read after that.
TEST(ObjectBase, CountAndDeletion) {
    std::atomic<int> deaths{0};
    auto *object = new Probe(TypeENT, &deaths);
    EXPECT_EQ(object->getRefCount(), 1);
    object->addRef();
    EXPECT_EQ(object->release(), 1);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(object->release(), 0);
    EXPECT_EQ(deaths, 1);
}

// An object without a key of its own answers with its address, as a number and as text, and hasKey
// accepts exactly what getKey gave out.
TEST(ObjectBase, KeysByAddress) {
    auto *object = new Probe;
    unsigned long number = 0;
    EXPECT_EQ(object->getKey(number), 1);
    // This cast compiles only where unsigned long is at least as wide as a pointer.
    EXPECT_EQ(number, reinterpret_cast<unsigned long>(object));
    VQCmnString text;
    EXPECT_EQ(object->getKey(text), 1);
    const std::string own = addressText(object);
    EXPECT_EQ(std::string(static_cast<const char *>(text)), own);

    EXPECT_EQ(object->hasKey(number), 1);
    EXPECT_EQ(object->hasKey(number + 1), 0);
    EXPECT_EQ(object->hasKey(own.c_str()), 1);
    // Text keys are compared with regard to case. Where %p writes a "0x" prefix, the upper-case
    // text differs even for an address made of decimal digits only.
    std::string upper = own;
    for (char &c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Without a difference between the two texts, the next check would contradict the match above.
    ASSERT_NE(upper, own);
    EXPECT_EQ(object->hasKey(upper.c_str()), 0);
    EXPECT_EQ(object->hasKey(""), 0);
    EXPECT_EQ(object->hasKey(static_cast<const char *>(nullptr)), 0);

    // Kinds 1 and 2 are each accepted but their combination 3 is not, so the argument names a
    // single kind and is no mask.
    const struct {
        unsigned long kind;
        int result;
    } kinds[] = {{0, 0}, {1, 1}, {2, 1}, {3, 0}, {0x20, 0}};
    for (const auto &k : kinds) {
        EXPECT_EQ(object->hasKeyType(k.kind), k.result) << k.kind;
    }
    object->release();
}

TEST(ObjectBase, TypeCodesAndIs) {
    const struct {
        unsigned long type;
        const char *code;
    } rows[] = {
        {TypeENT, "ENT"},           {TypeCBK, "CBK"},    {TypeREQ, "REQ"}, {TypeCAH, "CAH"},
        {TypeTAC, "TAC"},           {TypeEVT, "EVT"},    {TypeOTH, "OTH"}, {TypeBEV, "BEV"},
        {TypeBNA, "BNA"},           {Element, "ELT"},    {TypeITG, "ITG"}, {Leaf, "LEF"},
        {TypeITM, "ITM"},           {TypeSUS, "SUS"},    {TypeSUC, "SUC"}, {TypeSRC, "SRC"},
        {AdditionalElement, "AEL"}, {TypeATR, "ATR"},    {TypeBAR, "BAR"}, {TypeATV, "ATV"},
        {TypePRO, "PRO"},           {Branch, "BRA"},     {TypeGRP, "GRP"}, {TypeNOD, "NOD"},
        {TypeCAT, "CAT"},           {TypeCOC, "COC"},    {TypeARE, "ARE"}, {TypeSRD, "SRD"},
        {TypeSRA, "SRA"},           {Root, "ROT"},       {TypeTAG, "TAG"}, {TypeCON, "CON"},
        {TypeENC, "ENC"},           {0x80001002, "???"}, {0, "???"},       {0xFFFFFFFF, "???"},
    };
    for (const auto &row : rows) {
        auto *object = new Probe(row.type);
        EXPECT_STREQ(static_cast<const char *>(object->getObjTypeString()), row.code)
            << std::hex << row.type;
        EXPECT_EQ(object->getObjectType(), row.type);
        // Asking for type 0 demands nothing, so each type in the table passes, 0 itself included.
        EXPECT_EQ(object->is(0), 1);
        EXPECT_EQ(object->is(row.type), 1);
        object->release();
    }
    // is accepts the wider types that a type belongs to, not just an equal one: TypeITM passes as
    // Leaf and as Element, but not as Branch.
    auto *item = new Probe(TypeITM);
    EXPECT_EQ(item->is(Leaf), 1);
    EXPECT_EQ(item->is(Element), 1);
    EXPECT_EQ(item->is(Branch), 0);
    item->release();
    // This value has no code in the table above, yet it counts as a Leaf: is does not depend on a
    // type being known by name.
    auto *odd = new Probe(0x80001002);
    EXPECT_EQ(odd->is(Leaf), 1);
    odd->release();
}

TEST(ObjectBase, TraceIdentifierBuiltStoredAndReset) {
    auto *leaf = new Probe(Leaf);
    // Clears whatever construction may have stored, so that the checks below start without an
    // identifier.
    leaf->setObjTraceId(nullptr);
    EXPECT_EQ(leaf->actual(), nullptr);
    EXPECT_EQ(leaf->isInitObjTraceId(), 0);
    // The built form is the type code, the address and an empty last part, for example
    // "[LEF|0x5581|]".
    const std::string built = "[LEF|" + addressText(leaf) + "|]";
    EXPECT_EQ(std::string(leaf->getObjTraceId()), built);
    EXPECT_EQ(leaf->isInitObjTraceId(), 1);
    // Both sides are const char pointers, so this compares addresses: getObjTraceId hands out the
    // stored string itself, not a second copy of its text.
    EXPECT_EQ(leaf->actual(), leaf->getObjTraceId());

    EXPECT_EQ(leaf->setObjTraceId("mine"), 1);
    EXPECT_STREQ(leaf->getObjTraceId(), "mine");
    // Empty text resets the identifier just as null does, and still returns 1. The next
    // getObjTraceId builds the default again.
    EXPECT_EQ(leaf->setObjTraceId(""), 1);
    EXPECT_EQ(leaf->isInitObjTraceId(), 0);
    EXPECT_EQ(std::string(leaf->getObjTraceId()), built);
    EXPECT_EQ(leaf->setObjTraceId(nullptr), 1);
    EXPECT_EQ(std::string(leaf->getObjTraceId()), built);
    leaf->release();
}

TEST(ObjectBase, StatesNotifyUserDataDoesNot) {
    auto *object = new Probe;
    EXPECT_EQ(object->getObjectState(), 0);
    EXPECT_EQ(object->getTargetObjectState(), 0);
    EXPECT_EQ(object->getUserData(), 0);
    EXPECT_EQ(object->setObjectState(5), 1);
    EXPECT_EQ(object->getObjectState(), 5);
    EXPECT_EQ(object->stateCalls, 1);
    // Setting the value it already has notifies again: the hook reports each call, not each
    // change.
    object->setObjectState(5);
    EXPECT_EQ(object->stateCalls, 2);
    EXPECT_EQ(object->setTargetObjectState(7), 1);
    EXPECT_EQ(object->getTargetObjectState(), 7);
    EXPECT_EQ(object->targetCalls, 1);
    // The user data goes by without a hook, so the counters stay at 2 and 1.
    object->setUserData(5);
    EXPECT_EQ(object->getUserData(), 5);
    EXPECT_EQ(object->stateCalls, 2);
    EXPECT_EQ(object->targetCalls, 1);
    object->release();
}

TEST(ObjectBase, NewGivesNullWhenTheHeapIsOut) {
    {
        // The first argument is how many allocations succeed before the failures start, the second
        // how many fail: here the very first one, the object's own block. The constructor does not
        // run when new gives null. The failures end with the scope, so the second new succeeds.
        VQCmnTestAllocationFailures failing(0, 1);
        Probe *object = new Probe;
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(failing.injected(), 1);
    }
    Probe *object = new Probe;
    ASSERT_NE(object, nullptr);
    object->release();
}

// The process's trace with every level on and a recording handler; restores
// the masks and the handler at the end.
class ObjectTrace : public ::testing::Test {
protected:
    void SetUp() override {
        trace = getOPCTrace();
        // A fatal failure here skips the test body, but TearDown still runs, which is why it
        // checks trace for null.
        ASSERT_NE(trace, nullptr);
        capture = new CaptureHandler;
        trace->setTraceHandler(capture);
    }
    void TearDown() override {
        if (trace != nullptr) {
            // These masks are fixed values, not ones saved by SetUp. The last two are the ones the
            // tests vary: the third switches the level 2 lines (create, free), the fourth the
            // level 3 lines (addRef, release).
            trace->setLevels(GroupAll, GroupAll, 0, 0);
            // The handler is detached before the fixture gives up its reference, so the trace is
            // not left pointing at a deleted one.
            trace->setTraceHandler(nullptr);
            capture->release();
        }
    }

    // The lines about one object, as "level text".
    std::vector<std::string> linesOf(const std::string &id) {
        std::vector<std::string> lines;
        for (const auto &call : capture->calls) {
            // The default identifier holds the address, and the heap may reuse an address. Two
            // objects of the same type code, one after the other, could therefore be mixed up
            // here.
            if (call.objectId == id) {
                lines.push_back(std::to_string(call.level) + " " + call.text);
                EXPECT_EQ(call.group, GroupREF);
                EXPECT_TRUE(std::regex_match(call.line, tracetest::linePattern())) << call.line;
            }
        }
        return lines;
    }

    VQCmnTrace *trace = nullptr;
    CaptureHandler *capture = nullptr;
};

TEST_F(ObjectTrace, LifeLinesWhenGroupRefIsOn) {
    trace->setLevels(GroupAll, GroupAll, GroupREF, GroupREF);
    auto *object = new Probe(Leaf);
    // Built while the object lives. linesOf then needs only this text, after the object is gone.
    const std::string id = "[LEF|" + addressText(object) + "|]";
    object->addRef();
    object->release();
    object->release();
    // The test calls addRef once, yet two lines appear: construction takes the first reference
    // through a traced addRef of its own. The number is the count after the call, and "free"
    // follows the release that reached 0.
    const std::vector<std::string> expected = {"2 create",    "3 addRef 1",  "3 addRef 2",
                                               "3 release 1", "3 release 0", "2 free"};
    EXPECT_EQ(linesOf(id), expected);
}

TEST_F(ObjectTrace, EachLevelOnItsOwn) {
    trace->setLevels(0, 0, GroupREF, 0);
    auto *info = new Probe(Leaf);
    const std::string infoId = "[LEF|" + addressText(info) + "|]";
    info->release();
    EXPECT_EQ(linesOf(infoId), (std::vector<std::string>{"2 create", "2 free"}));

    // The group is looked for as one bit among others: the fourth mask contains GroupREF and
    // writes its lines, the third has only another group and writes none.
    trace->setLevels(0, 0, GroupOPC, GroupREF | GroupOPC);
    // A different type from the first object keeps the two identifiers apart even if the heap
    // hands out the same address again.
    auto *debug = new Probe(Branch);
    const std::string debugId = "[BRA|" + addressText(debug) + "|]";
    debug->release();
    EXPECT_EQ(linesOf(debugId), (std::vector<std::string>{"3 addRef 1", "3 release 0"}));

    trace->setLevels(GroupAll, GroupAll, GroupOPC, GroupOPC);
    std::size_t before = capture->calls.size();
    auto *silent = new Probe;
    silent->release();
    EXPECT_EQ(capture->calls.size(), before);
}

TEST_F(ObjectTrace, CopiesWriteNoLineAndKeepCountAndIdentifier) {
    trace->setLevels(GroupAll, GroupAll, GroupREF, GroupREF | GroupOLG);
    auto *original = new Probe(Leaf);
    original->addRef();
    original->setObjTraceId("orig");
    original->setObjectState(3);
    original->setUserData(9);
    std::size_t before = capture->calls.size();
    auto *copy = new Probe(*original);
    EXPECT_EQ(capture->calls.size(), before);
    // The count is copied along with the rest, so the copy starts at 2 although nobody else refers
    // to it, and needs two releases to go away.
    EXPECT_EQ(copy->getRefCount(), 2);
    EXPECT_STREQ(copy->getObjTraceId(), "orig");
    EXPECT_EQ(copy->getObjectState(), 3);
    EXPECT_EQ(copy->getUserData(), 9);
    EXPECT_EQ(copy->getObjectType(), static_cast<unsigned long>(Leaf));

    // The log belongs to the whole process, so lookups are made under its lock. A copy is not
    // entered in it.
    trace->objectLog.lock();
    EXPECT_NE(trace->objectLog.findObject(original), nullptr);
    EXPECT_EQ(trace->objectLog.findObject(copy), nullptr);
    trace->objectLog.unlock();

    // This one is constructed normally, with a count of 1 and a log entry. The assignment then
    // overwrites its count and identifier with those of the original.
    auto *other = new Probe(Root);
    *other = *original;
    EXPECT_EQ(other->getRefCount(), 2);
    EXPECT_STREQ(other->getObjTraceId(), "orig");
    // All three stand at 2 by now, through addRef, copying and assignment, so two releases end
    // each of them.
    for (Probe *object : {original, copy, other}) {
        object->setObjTraceId(nullptr);
        object->release();
        object->release();
    }
    // The assigned-to object was logged as itself and left the log.
    trace->objectLog.lock();
    EXPECT_EQ(trace->objectLog.findObject(other), nullptr);
    trace->objectLog.unlock();
}

TEST_F(ObjectTrace, ObjectLogHoldsLiveObjectsOnly) {
    const struct {
        unsigned long debugAtCreation;
        unsigned long debugAtRelease;
        bool logged;
    } cases[] = {
        {GroupOLG, GroupOLG, true},
        // The object leaves the log whatever the mask says at its end.
        {GroupOLG, 0, true},
        {0, GroupOLG, false},
    };
    for (const auto &c : cases) {
        trace->setLevels(0, 0, 0, c.debugAtCreation);
        auto *object = new Probe;
        trace->objectLog.lock();
        EXPECT_EQ(trace->objectLog.findObject(object) != nullptr, c.logged);
        trace->objectLog.unlock();
        trace->setLevels(0, 0, 0, c.debugAtRelease);
        // Other objects may be in the log too, so only the change is checked: one fewer if this
        // object was logged, otherwise the same.
        unsigned long count = trace->objectLog.getCount();
        // Kept for the lookup after the release, where the address serves as a mere value and is
        // not followed.
        void *address = object;
        object->release();
        trace->objectLog.lock();
        EXPECT_EQ(trace->objectLog.findObject(address), nullptr);
        EXPECT_EQ(trace->objectLog.getCount(), c.logged ? count - 1 : count);
        trace->objectLog.unlock();
    }
}

// The log holds two objects per chain of its map before the map grows: its
// chains, 16 bytes each, would otherwise weigh as much as its entries.
TEST_F(ObjectTrace, ObjectLogHoldsTwoObjectsPerChain) {
    trace->setLevels(0, 0, 0, GroupOLG);
    std::vector<Probe *> objects;
    for (int i = 0; i < 5000; ++i) {
        objects.push_back(new Probe);
    }
    trace->objectLog.lock();
    // The engine's view of the log's map gives the number of chains, read under the lock together
    // with the count.
    const VQCmnListInfoMap &log = *VQCmnListEngine::map(trace->objectLog);
    const unsigned long logged = trace->objectLog.getCount();
    EXPECT_GE(logged, 5000u);
    // Together with the next check this puts the load above one and at most two entries per chain.
    // With 4096 chains, for example, 5000 entries fit, as they lie between 4096 and 8192.
    EXPECT_LE(logged, 2ul * log.chains);
    EXPECT_GT(logged, static_cast<unsigned long>(log.chains));
    trace->objectLog.unlock();
    for (Probe *object : objects) {
        object->release();
    }
    trace->objectLog.lock();
    EXPECT_EQ(trace->objectLog.getCount(), logged - 5000);
    trace->objectLog.unlock();
}

TEST_F(ObjectTrace, ObjectLivesWhenItsLogEntryCannotBeMade) {
    trace->setLevels(0, 0, 0, GroupOLG);
    // The object's block comes first; its log entry comes from a block of
    // the log's that may still have room. So objects are made, and kept,
    // until one finds the log needing memory that fails: that object lives,
    // outside the log. (A failure the log can do without, such as a growth
    // of its chains, leaves the object logged: it is kept as well.)
    std::vector<Probe *> kept;
    Probe *unlogged = nullptr;
    // The bound ends the search if no entry ever needs memory. The assertion after the loop then
    // reports it.
    for (int attempt = 0; attempt < 100000 && unlogged == nullptr; ++attempt) {
        Probe *object = nullptr;
        {
            // One allocation succeeds, the object's block, and the next one fails. The scope
            // covers construction only, so the lookup and the growth of kept are not hit.
            VQCmnTestAllocationFailures failing(1, 1);
            object = new Probe;
        }
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->getRefCount(), 1);
        trace->objectLog.lock();
        const bool logged = trace->objectLog.findObject(object) != nullptr;
        trace->objectLog.unlock();
        if (logged) {
            // Releasing the object now would give its entry's room back to the log, and the next
            // attempt could use it without asking for memory.
            kept.push_back(object);
        } else {
            unlogged = object;
        }
    }
    ASSERT_NE(unlogged, nullptr) << "no log entry ever needed memory";
    // Release must also work for an object that has no entry to take out.
    EXPECT_EQ(unlogged->release(), 0);
    for (Probe *object : kept) {
        EXPECT_EQ(object->release(), 0);
    }
}

// Throws from onTrace: the object must not notice.
class ThrowingHandler : public VQCmnTraceHandler {
public:
    void onTrace(const char *, unsigned short, unsigned long, const char *, const char *) override {
        throw std::runtime_error("handler fault");
    }
};

// Each traced step throws in the handler, yet counts, return values and deletion come out as they
// do without a trace.
TEST_F(ObjectTrace, FaultsInTraceWritingStayInside) {
    auto *faulty = new ThrowingHandler;
    trace->setTraceHandler(faulty);
    trace->setLevels(GroupAll, GroupAll, GroupREF, GroupREF);
    std::atomic<int> deaths{0};
    auto *object = new Probe(TypeENT, &deaths);
    EXPECT_EQ(object->getRefCount(), 1);
    object->addRef();
    EXPECT_EQ(object->release(), 1);
    EXPECT_EQ(object->release(), 0);
    EXPECT_EQ(deaths, 1);
    // Tracing goes off and the fixture's handler comes back before the faulty one is released,
    // which leaves TearDown the state it expects.
    trace->setLevels(GroupAll, GroupAll, 0, 0);
    trace->setTraceHandler(capture);
    faulty->release();
}

TEST_F(ObjectTrace, ThreadsShareObjectsWithRefLinesOn) {
    trace->setLevels(GroupAll, GroupAll, GroupREF, GroupREF | GroupOLG);
    constexpr int kThreads = 8, kObjects = 4, kRounds = 300;
    std::atomic<int> deaths{0};
    std::atomic<int> zeroReleases{0};
    Probe *objects[kObjects];
    for (Probe *&object : objects) {
        // Creation gives one reference and the loop adds seven, so each of the eight threads owns
        // one.
        object = new Probe(TypeENT, &deaths);
        // One reference for each thread, handed over with the object.
        for (int t = 1; t < kThreads; ++t) {
            object->addRef();
        }
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                for (Probe *object : objects) {
                    // The thread's own reference is still held during the rounds, so these pairs
                    // cannot bring the count to 0.
                    object->addRef();
                    object->addRef();
                    object->release();
                    object->release();
                }
            }
            for (Probe *object : objects) {
                // Exactly one thread may see 0 for each object. Two would mean a double deletion,
                // none a leak.
                if (object->release() == 0) {
                    ++zeroReleases;
                }
            }
        });
    }
    // The threads use the locals by reference, and the results below are complete only once all
    // have ended.
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(deaths, kObjects);
    EXPECT_EQ(zeroReleases, kObjects);
    // Per object: create, the creator's and the threads' addRefs, the frees.
    std::size_t lines = 0;
    for (const auto &call : capture->calls) {
        lines += call.group == GroupREF ? 1 : 0;
    }
    // Per object this is 2 + 1 + 7 + 9600 + 8 = 9618 lines, and 38472 for the four. A line lost or
    // written twice under contention changes the sum.
    EXPECT_EQ(lines,
              std::size_t(kObjects) * (2 + 1 + (kThreads - 1) + kThreads * kRounds * 4 + kThreads));
}

} // namespace
