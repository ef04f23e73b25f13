// SPDX-License-Identifier: Apache-2.0
// Regressions found by the out-of-memory sweep in the element tree.
#include "element/element_fixture.h"

#include <vqcmn/element.h>
#include <vqcmn/testing.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace elementtest;

namespace {

std::string nameOf(VQCmnElement *element) {
    VQCmnString name;
    element->getName(name);
    const char *text = name;
    return text ? text : "<null>";
}

} // namespace

// A rename that runs out of memory for good, at any point, leaves the child
// where lookups find it: under its old name when the rename failed, under the
// new one when it worked. (Restoring the old name must not need memory the
// failed rename could not get.)
TEST(ReliabilityElement, FailedRenameUnderLastingShortageKeepsTheChildFindable) {
    for (long passes = 0; passes < 40; ++passes) {
        SCOPED_TRACE(passes);
        auto *parent = new TextBranch("P");
        std::vector<TextLeaf *> children;
        for (int i = 0; i < 12; ++i) {
            children.push_back(new TextLeaf(("child" + std::to_string(i)).c_str()));
            ASSERT_EQ(parent->addLeaf(children.back()), 1);
        }
        TextLeaf *child = children[4];
        long result;
        long injected;
        {
            VQCmnTestAllocationFailures shortage(passes, 1L << 30);
            result = child->setName("renamed");
            injected = shortage.injected();
        }
        const char *expectedName = result == S_OK ? "renamed" : "child4";
        EXPECT_EQ(nameOf(child), expectedName) << "result 0x" << std::hex << result;
        EXPECT_EQ(dropRef(parent->findLeaf(expectedName, 0)), child)
            << "result 0x" << std::hex << result << ", name now " << nameOf(child);
        parent->removeAllLeaves(1);
        for (TextLeaf *leaf : children) {
            EXPECT_EQ(leaf->release(), 0);
        }
        parent->release();
        if (injected == 0) {
            break;
        }
    }
    EXPECT_EQ(liveElements(), 0);
}
