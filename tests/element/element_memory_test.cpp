// SPDX-License-Identifier: Apache-2.0
// Running out of memory while adding, testing names and renaming leaves the
// tree consistent: a child is filed and linked, or neither, and no name is
// ever given twice.
#include "element/element_fixture.h"
#include "platform/os/kernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace elementtest;

namespace {

// Arms the failure switch for one step: `passes` allocations succeed, then
// `failures` fail (by default every one until the scope ends).
class Shortage {
public:
    explicit Shortage(long passes, long failures = 1L << 30) {
        vqcmn::os::setAllocationFailures(passes, failures);
    }
    ~Shortage() { vqcmn::os::setAllocationFailures(0, 0); }
    Shortage(const Shortage &) = delete;
    Shortage &operator=(const Shortage &) = delete;
    static long injected() { return vqcmn::os::injectedAllocationFailures(); }
};

// A parent in a map filed by text, with `count` leaves: ten fill a block, so
// the next add needs a new one.
struct Family {
    explicit Family(int count, unsigned short leafType = 0x2040) {
        parent = new TextBranch("P", Branch, leafType);
        for (int i = 0; i < count; ++i) {
            children.push_back(new TextLeaf(("child" + std::to_string(i)).c_str()));
            EXPECT_EQ(parent->addLeaf(children.back()), 1);
        }
    }
    ~Family() {
        parent->removeAllLeaves(1);
        for (VQCmnElement *child : children) {
            child->release();
        }
        parent->release();
        EXPECT_EQ(liveElements(), 0);
    }
    TextBranch *parent;
    std::vector<VQCmnElement *> children;
};

bool filed(VQCmnElement *parent, VQCmnElement *child) {
    VQCmnList<VQCmnElement> *leaves = parent->getLeafList();
    return leaves->findObject(child) != nullptr;
}

VQCmnElement *parentOf(VQCmnElement *child) {
    return dropRef(child->getParentBranch());
}

} // namespace

TEST(ElementMemory, AddIsAllOrNothing) {
    for (unsigned short leafType : {0x2040, 0x4000}) {
        bool added = false;
        for (long passes = 0; !added && passes < 500; ++passes) {
            SCOPED_TRACE(passes);
            Family family(10, leafType);
            auto *leaf = new TextLeaf("newcomer");
            int result;
            long injected;
            {
                Shortage shortage(passes);
                result = family.parent->addLeaf(leaf);
                injected = Shortage::injected();
            }
            bool inList = filed(family.parent, leaf);
            bool linked = parentOf(leaf) == family.parent;
            EXPECT_EQ(inList, linked);
            EXPECT_EQ(result == 1, inList);
            EXPECT_EQ(leaf->getRefCount(), inList ? 2 : 1);
            EXPECT_EQ(family.parent->getRefCount(), inList ? 12 : 11);
            if (inList) {
                EXPECT_EQ(dropRef(family.parent->findLeaf("newcomer", 0)), leaf);
                added = injected == 0;
            } else {
                EXPECT_GT(injected, 0);
            }
            family.children.push_back(leaf);
        }
        EXPECT_TRUE(added) << leafType;
    }
}

// Whatever the shortage, a second child of a taken name never gets in, also
// with a name too long for the find's copy on the stack.
TEST(ElementMemory, ATakenNameStaysTaken) {
    const std::string longName(300, 'n');
    for (const std::string &name : {std::string("dup"), longName}) {
        for (long passes = 0; passes < 60; ++passes) {
            SCOPED_TRACE(passes);
            Family family(12);
            auto *first = new TextLeaf(name.c_str());
            ASSERT_EQ(family.parent->addLeaf(first), 1);
            family.children.push_back(first);
            auto *second = new TextLeaf(name.c_str());
            family.children.push_back(second);
            int result;
            int unique;
            {
                Shortage shortage(passes);
                result = family.parent->addLeaf(second);
                unique = family.parent->isUniqueChildName(name.c_str(), nullptr);
            }
            EXPECT_EQ(result, 0);
            EXPECT_EQ(unique, 0);
            EXPECT_FALSE(filed(family.parent, second));
            EXPECT_EQ(parentOf(second), nullptr);
        }
    }
}

// A rename under a shortage, single or lasting, is done or undone: the child
// is filed and found under the name it has, its count unchanged, and it is
// still removed by identity.
TEST(ElementMemory, RenameIsAllOrNothing) {
    for (long failures : {1L, 1L << 30}) {
        bool renamed = false;
        for (long passes = 0; !renamed && passes < 500; ++passes) {
            SCOPED_TRACE(std::to_string(passes) + " passes, failures " + std::to_string(failures));
            Family family(30);
            VQCmnElement *child = family.children[4];
            long before = child->getRefCount();
            long result;
            {
                Shortage shortage(passes, failures);
                result = child->setName("renamed");
            }
            const char *now = result == S_OK ? "renamed" : "child4";
            const char *gone = result == S_OK ? "child4" : "renamed";
            EXPECT_EQ(dropRef(family.parent->findLeaf(now, 0)), child);
            EXPECT_EQ(family.parent->findLeaf(gone, 0), nullptr);
            EXPECT_EQ(child->getRefCount(), before);
            EXPECT_EQ(family.parent->getLeafList()->getCount(), 30ul);
            if (result != S_OK) {
                EXPECT_EQ(result, E_OUTOFMEMORY);
            }
            renamed = result == S_OK;
            EXPECT_EQ(family.parent->removeLeaf(child), 1);
            EXPECT_EQ(child->getRefCount(), before - 1);
        }
        EXPECT_TRUE(renamed);
    }
}

// The full name under a shortage at any of its copies is the whole path or
// nothing, never a part of one.
TEST(ElementMemory, FullNameIsWholeOrEmpty) {
    auto *top = new TextBranch("top");
    auto *middle = new TextBranch("middle");
    auto *leaf = new TextLeaf("leaf");
    ASSERT_EQ(top->addBranch(middle), 1);
    ASSERT_EQ(middle->addLeaf(leaf), 1);
    const std::string whole = del(del("top", "middle"), "leaf");
    bool complete = false;
    for (long passes = 0; !complete && passes < 100; ++passes) {
        SCOPED_TRACE(passes);
        std::string full;
        long injected;
        {
            Shortage shortage(passes, 1);
            full = str(leaf->getFullName());
            injected = Shortage::injected();
        }
        if (full.empty()) {
            EXPECT_GT(injected, 0);
        } else {
            EXPECT_EQ(full, whole);
        }
        complete = injected == 0;
    }
    EXPECT_TRUE(complete);
    top->removeAllLeaves(1);
    top->removeAllBranches(1);
    releaseAll(top, middle, leaf);
    EXPECT_EQ(liveElements(), 0);
}

// A map that files elements by their own text keys must never get an empty
// key: the element reports that it has none when its name copy fails.
TEST(ElementMemory, TextKeyIsNoneWhenTheNameCannotBeCopied) {
    auto *leaf = new TextLeaf("pump");
    {
        VQCmnString key;
        int answered;
        {
            Shortage shortage(0);
            answered = leaf->getKey(key);
        }
        EXPECT_EQ(answered, 0);
    }
    VQCmnString key;
    EXPECT_EQ(leaf->getKey(key), 1);
    EXPECT_STREQ(static_cast<const char *>(key), "pump");
    leaf->release();
    EXPECT_EQ(liveElements(), 0);
}
