// SPDX-License-Identifier: Apache-2.0
// The element tree where threads end. The walk up to the root
// (getTreeDelimiter, which names each ancestor in the thread's state instead
// of referencing it): in a fork child whose parent had a thread on such a
// walk, the root's last release does not wait for that thread, which the
// child does not have; in a pthread key destructor and in an atexit handler,
// after the thread's thread-locals ended, the walk still answers and the
// last release still deletes. Adds, renames and finds, which read names in
// place under the thread's state, work there too. Each case runs in a child
// process with a 10 s watchdog, as a fault may hang.
#include "element/element_fixture.h"
#include "sync/thread_state.h"
#include "watched_child.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace elementtest;
using vqcmn::testing::inAChild;

namespace {

// A root whose answer can be held up, so that a walking thread stays on it.
class HeldRoot : public DottedRoot {
public:
    char getTreeDelimiter(const char **delimiters, const char **badCharacters) override {
        if (holding.load()) {
            inside = true;
            while (holding.load()) {
                std::this_thread::yield();
            }
        }
        return DottedRoot::getTreeDelimiter(delimiters, badCharacters);
    }
    std::atomic<bool> holding{false};
    std::atomic<bool> inside{false};
};

// root > B > x, with a reference of the test on each.
struct SmallTree {
    SmallTree() {
        branch = new TextBranch("B");
        leaf = new TextLeaf("x");
        root->addBranch(branch);
        branch->addLeaf(leaf);
    }
    // Takes B out of root and drops the root's last reference: the delimiter
    // of x is then the one of a tree without root.
    int cutAndAsk() {
        root->removeBranch(branch);
        if (root->release() != 0) {
            return 1;
        }
        return leaf->getTreeDelimiter(nullptr, nullptr) == '\x7F' ? 0 : 2;
    }
    void takeApart() {
        branch->removeLeaf(leaf);
        releaseAll(leaf, branch);
    }
    HeldRoot *root = new HeldRoot;
    TextBranch *branch;
    TextLeaf *leaf;
};

// A thread of the parent is inside the root's answer, so on a walk that
// names the root, when the process forks: the child takes B out and drops
// the root's last reference, which must not wait for that thread.
TEST(ElementClimbEnds, ForkChildDropsARootThatADeadThreadWasWalkingTo) {
    SmallTree tree;
    tree.root->holding = true;
    // A thread of pthread_create, not std::thread: the state that
    // std::thread allocates would be lost in the child, and valgrind's leak
    // check would end the child with an error.
    pthread_t walker;
    ASSERT_EQ(pthread_create(
                  &walker, nullptr,
                  [](void *leaf) -> void * {
                      static_cast<TextLeaf *>(leaf)->getTreeDelimiter(nullptr, nullptr);
                      return nullptr;
                  },
                  tree.leaf),
              0);
    while (!tree.root->inside) {
        std::this_thread::yield();
    }
    EXPECT_EQ(inAChild([&] { return tree.cutAndAsk(); }), 0);
    tree.root->holding = false;
    ASSERT_EQ(pthread_join(walker, nullptr), 0);
    EXPECT_EQ(tree.cutAndAsk(), 0);
    tree.takeApart();
    EXPECT_EQ(liveElements(), 0);
}

// What a case does with its tree where the thread's state is gone; the
// number of results that differ from what they must be.
using TreeWork = int (*)(SmallTree &);

SmallTree *lateTree = nullptr;
TreeWork lateWork = nullptr;

// Runs work, in a child process, in a pthread key destructor of a thread
// that walked the tree while it was alive: the walk gives the thread a
// state, which the library gives back at the thread's end in a key
// destructor of its own (made before this key, so run before this one).
int inAKeyDestructorAfterAWalk(TreeWork work) {
    return inAChild([work] {
        lateTree = new SmallTree;
        lateWork = work;
        static int result = 3;
        pthread_key_t key;
        if (pthread_key_create(&key, [](void *) { result = lateWork(*lateTree); }) != 0) {
            return 5;
        }
        std::thread([&] {
            lateTree->leaf->getTreeDelimiter(nullptr, nullptr);
            pthread_setspecific(key, &key);
        }).join();
        return result;
    });
}

// Runs work, in a child process, in an atexit handler after exit() ended the
// main thread's thread-locals.
int inAnAtexitHandler(TreeWork work) {
    return inAChild([work] {
        lateTree = new SmallTree;
        lateWork = work;
        std::atexit([] { ::_exit(lateWork(*lateTree)); });
        std::exit(3);
        return 3;
    });
}

// The walk to the root and the root's last release.
int walkAndCut(SmallTree &tree) {
    return tree.leaf->getTreeDelimiter(nullptr, nullptr) == '.' ? tree.cutAndAsk() : 4;
}

// An add (its name copy, uniqueness test and filing), a rename (the
// refiling under the old key), a refused add and finds in tree.
int changeAndFind(SmallTree &tree) {
    auto *late = new TextLeaf("late");
    auto *twin = new TextLeaf("later");
    int wrong = 0;
    wrong += tree.branch->addLeaf(late) != 1;
    wrong += late->setName("later") != S_OK;
    wrong += tree.branch->addLeaf(twin) != 0;
    wrong += dropRef(tree.root->findLeaf("B.later", 1)) != late;
    wrong += dropRef(tree.root->findLeaf("B.late", 1)) != nullptr;
    wrong += tree.branch->removeLeaf(late) != 1;
    releaseAll(late, twin);
    return wrong;
}

// The walk and the last release on a thread whose thread-locals ended, and
// in an atexit handler after exit() ended the main thread's.
TEST(ElementClimbEnds, WalkAndLastReleaseAfterTheThreadLocalsEnded) {
    EXPECT_EQ(inAKeyDestructorAfterAWalk(walkAndCut), 0);
    EXPECT_EQ(inAnAtexitHandler(walkAndCut), 0);
}

// The same changes and finds on a thread whose state went back at its end
// (the key destructor checks that it has none), and in an atexit handler.
TEST(ElementClimbEnds, ChangesAndFindsAfterTheThreadLocalsEnded) {
    EXPECT_EQ(inAKeyDestructorAfterAWalk([](SmallTree &tree) {
                  return vqcmn::sync::peekThreadState() ? 6 : changeAndFind(tree);
              }),
              0);
    EXPECT_EQ(inAnAtexitHandler(changeAndFind), 0);
}

} // namespace
