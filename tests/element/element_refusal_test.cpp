// SPDX-License-Identifier: Apache-2.0
// A refused add or rename says why: one debug line in the element group with
// the cause and the names involved, and nothing while the group is off.
#include "element/element_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace elementtest;

namespace {

class ElementRefusal : public ::testing::Test {
protected:
    void SetUp() override {
        trace = getVQCmnTrace();
        ASSERT_NE(trace, nullptr);
        collector = new LineCollector();
        trace->setTraceHandler(collector);
        trace->setLevels(0, 0, 0, GroupENT);
        parent = new TextBranch("P", Branch, 0x2040, 0x2040);
        ASSERT_EQ(parent->addLeaf(leaf), 1);
        ASSERT_EQ(parent->addBranch(branch), 1);
    }
    void TearDown() override {
        trace->setLevels(0xFFFFFFFF, 0xFFFFFFFF, 0, 0);
        trace->setTraceHandler(nullptr);
        collector->release();
        parent->removeAllLeaves(1);
        parent->removeAllBranches(1);
        releaseAll(parent, leaf, branch);
        EXPECT_EQ(liveElements(), 0);
    }
    std::vector<std::string> texts() {
        std::lock_guard<std::mutex> hold(collector->guard);
        return collector->texts;
    }

    VQCmnTrace *trace = nullptr;
    LineCollector *collector = nullptr;
    TextBranch *parent = nullptr;
    TextLeaf *leaf = new TextLeaf("L");
    TextBranch *branch = new TextBranch("B");
};

} // namespace

TEST_F(ElementRefusal, EachRefusalWritesOneLineWithCauseAndNames) {
    auto *noLists = new TextLeaf("N", Branch);
    auto *sameName = new TextLeaf("B");
    auto *other = new TextBranch("Q");
    auto *filedElsewhere = new TextLeaf("E");
    ASSERT_EQ(other->addLeaf(filedElsewhere), 1);
    struct Case {
        const char *what;
        std::function<long()> call;
        long refused;
        std::string expected;
    };
    const Case cases[] = {
        {"wrong kind", [&] { return parent->addLeaf(branch); }, 0,
         "addLeaf refused, wrong kind: [BRA|"},
        {"no list", [&] { return noLists->addLeaf(leaf); }, 0,
         "addLeaf refused, no list of that kind: [LEF|"},
        {"name taken by a branch", [&] { return parent->addLeaf(sameName); }, 0,
         "addLeaf refused, name taken: B [LEF|"},
        {"filed here", [&] { return parent->addLeaf(leaf); }, 0,
         "addLeaf refused, already filed below a parent: L [LEF|"},
        {"filed elsewhere", [&] { return parent->addLeaf(filedElsewhere); }, 0,
         "addLeaf refused, already filed below a parent: E [LEF|"},
        {"ring", [&] { return branch->addBranch(parent); }, 0,
         "addBranch refused, would make a ring: [BRA|"},
        {"null child", [&] { return parent->addAdditionalElement(nullptr); }, 0,
         "addAdditionalElement refused, no child: "},
        {"rename to a taken name", [&] { return leaf->setName("B"); }, OPC_E_DUPLICATENAME,
         "setName refused, name taken: \"L\" to \"B\" [BRA|"},
        {"rename to a path",
         [&] {
             return leaf->setName("a\x7F"
                                  "b");
         },
         E_INVALIDARG, "setName refused, empty, or holds a delimiter or bad character: \"L\" to"},
        {"rename to no name", [&] { return leaf->setName(nullptr); }, E_INVALIDARG,
         "setName refused, not a name: null"},
        {"number for a text name", [&] { return leaf->setName(7ul); }, E_FAIL,
         "setName refused, the naming class stores no number: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t before = texts().size();
        EXPECT_EQ(c.call(), c.refused);
        std::vector<std::string> now = texts();
        ASSERT_EQ(now.size(), before + 1);
        EXPECT_EQ(now.back().rfind(c.expected, 0), 0u) << now.back();
    }
    // The refused calls changed nothing.
    EXPECT_EQ(str(leaf->getName()), "L");
    EXPECT_EQ(dropRef(parent->findLeaf("L", 0)), leaf);
    EXPECT_EQ(parent->getLeafList()->getCount(), 1ul);

    // Success says nothing; nor does a refusal while the group is off.
    std::size_t before = texts().size();
    EXPECT_EQ(leaf->setName("L2"), S_OK);
    trace->setLevels(0, 0, 0, GroupOPC);
    EXPECT_EQ(parent->addLeaf(sameName), 0);
    EXPECT_EQ(texts().size(), before);

    other->removeAllLeaves(0);
    releaseAll(noLists, sameName, other, filedElsewhere);
}
