// SPDX-License-Identifier: Apache-2.0
// Out-of-memory sweep of the trace (making it, setFile, lines, the objects'
// own lines and the object log) and of the element tree (making elements,
// adding them at every level, renaming, finding, taking the tree apart).
#include "element/element_fixture.h"
#include "reliability/oom_sweep.h"
#include "trace/trace_capture.h"

#include <vqcmn/element.h>
#include <vqcmn/object.h>
#include <vqcmn/trace.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using namespace oomsweep;
using elementtest::dropRef;
using elementtest::liveElements;
using elementtest::TextBranch;
using elementtest::TextLeaf;
using tracetest::CaptureHandler;
using tracetest::fileLines;
using tracetest::TempDir;

namespace {

bool wholeLine(const std::string &line) {
    return std::regex_match(line, tracetest::linePattern());
}

// Every line of both files is whole and laid out exactly.
void expectWholeFiles(const TempDir &dir) {
    for (const char *name : {"a.log", "b.log"}) {
        if (!std::filesystem::exists(dir.file(name))) {
            continue;
        }
        for (const std::string &line : fileLines(dir.file(name))) {
            EXPECT_TRUE(wholeLine(line)) << name << ": " << line;
        }
    }
}

} // namespace

// The trace is made (its lists may fail: the exception, nothing made), gets a
// handler and two alternating files, and writes lines across the size check.
// Whatever fails, every line that reaches the handler or a file is whole, and
// the handler sees the lines in order.
TEST(OomSweep, TraceFilesAndLines) {
    const std::string payload(120, 'p');
    sweep("trace make, setFile, lines", [&](long point, long failures) {
        TempDir dir;
        auto *capture = new CaptureHandler;
        std::unique_ptr<VQCmnTrace> trace;
        int fileResult = -1;
        int written = 0;
        const Outcome outcome = attempt(point, failures, [&] {
            trace = std::make_unique<VQCmnTrace>();
            trace->setLevels(GroupAll, GroupAll, GroupAll, 0);
            trace->setTraceHandler(capture);
            fileResult =
                trace->setFile(dir.file("a.log").c_str(), dir.file("b.log").c_str(), 3000, 2);
            for (int i = 0; i < 300; ++i) {
                written += trace->writeLine(Info, GroupOPC, "[OTH|sweep| id]", "line %d %s", i,
                                            payload.c_str());
            }
        });
        if (outcome.threw) {
            expectOutOfMemory(outcome, failures);
            EXPECT_EQ(trace, nullptr) << "only the constructor throws";
        }
        int expected = 0;
        for (const tracetest::TraceCall &call : capture->calls) {
            EXPECT_TRUE(wholeLine(call.line)) << call.line;
            if (call.text.rfind("line ", 0) == 0) {
                EXPECT_EQ(call.text, "line " + std::to_string(expected++) + " " + payload);
            }
        }
        if (trace) {
            EXPECT_EQ(expected, written);
            EXPECT_TRUE(fileResult == 0 || fileResult == 1);
            EXPECT_EQ(trace->setFile(nullptr, nullptr, 0, 0), 1);
            expectWholeFiles(dir);
        }
        if (outcome.injected == 0) {
            EXPECT_EQ(fileResult, 1);
            EXPECT_EQ(written, 300);
        }
        trace.reset();
        capture->release();
        return outcome.injected;
    });
}

namespace {

class Plain : public VQCmnObject {
public:
    Plain() : VQCmnObject(TypeOTH) {}
};

// The process trace with object lines and the object log switched on and a
// handler of the test's, for one scope.
class ObjectTracing {
public:
    ObjectTracing() : trace_(*getVQCmnTrace()), capture(new CaptureHandler) {
        for (int level = 0; level < 4; ++level) {
            saved_[level] = trace_.levels[level].load();
        }
        trace_.setTraceHandler(capture);
        trace_.setLevels(GroupAll, GroupAll, GroupREF, GroupOLG);
    }
    ~ObjectTracing() {
        trace_.setLevels(saved_[0], saved_[1], saved_[2], saved_[3]);
        trace_.setTraceHandler(nullptr);
        capture->release();
    }
    ObjectTracing(const ObjectTracing &) = delete;
    ObjectTracing &operator=(const ObjectTracing &) = delete;

    unsigned long loggedObjects() {
        trace_.objectLog.lock();
        const unsigned long count = trace_.objectLog.getCount();
        trace_.objectLog.unlock();
        return count;
    }

private:
    VQCmnTrace &trace_;
    std::uint32_t saved_[4];

public:
    CaptureHandler *capture;
};

} // namespace

// Objects made, counted and released while their trace lines and the object
// log run short: an object is null or whole, its lines whole, and none stays
// in the log once it is gone.
TEST(OomSweep, ObjectTraceLinesAndLog) {
    ASSERT_NE(getVQCmnTrace(), nullptr);
    ObjectTracing tracing;
    const unsigned long loggedBefore = tracing.loggedObjects();
    sweep("object lines and log", [&](long point, long failures) {
        tracing.capture->calls.clear();
        std::vector<Plain *> made;
        const Outcome outcome = attempt(point, failures, [&] {
            for (int i = 0; i < 3; ++i) {
                Plain *object = new Plain;
                if (object != nullptr) {
                    object->addRef();
                    EXPECT_EQ(object->release(), 1);
                    made.push_back(object);
                }
            }
        });
        EXPECT_FALSE(outcome.threw);
        // An object whose log entry could not be made is not listed (and so
        // missing from the report at the trace's end); one listed is alive.
        const unsigned long logged = tracing.loggedObjects();
        EXPECT_GE(logged, loggedBefore);
        EXPECT_LE(logged, loggedBefore + made.size());
        if (outcome.injected == 0) {
            EXPECT_EQ(logged, loggedBefore + made.size());
        }
        for (Plain *object : made) {
            EXPECT_EQ(object->getRefCount(), 1);
            EXPECT_EQ(object->release(), 0);
        }
        EXPECT_EQ(tracing.loggedObjects(), loggedBefore);
        for (const tracetest::TraceCall &call : tracing.capture->calls) {
            EXPECT_TRUE(wholeLine(call.line)) << call.line;
        }
        if (outcome.injected == 0) {
            EXPECT_EQ(made.size(), 3u);
        }
        return outcome.injected;
    });
}

namespace {

// A small address space: a root with ten leaves (a full block), a branch
// with ten leaves, and the elements that the sweep adds, made beforehand.
struct Tree {
    Tree() {
        root = new TextBranch("root", Root | Branch);
        branch = new TextBranch("b0");
        EXPECT_EQ(root->addBranch(branch), 1);
        for (int i = 0; i < 10; ++i) {
            const std::string name = "leaf" + std::to_string(i);
            leaves.push_back(new TextLeaf(name.c_str()));
            EXPECT_EQ(root->addLeaf(leaves.back()), 1);
            auto *deep = new TextLeaf(name.c_str());
            EXPECT_EQ(branch->addLeaf(deep), 1);
            deep->release();
        }
        newLeaf = new TextLeaf("newLeaf");
        newBranch = new TextBranch("newBranch");
        deepLeaf = new TextLeaf("deep");
        property = new TextLeaf("property", AdditionalElement);
    }
    ~Tree() {
        // Clearing branches leaves their leaves in them (and linked to
        // them): clear those first. newBranch may hold its leaf without being
        // filed itself.
        branch->removeAllLeaves(1);
        newBranch->removeAllLeaves(1);
        root->removeAllBranches(1);
        root->removeAllLeaves(1);
        root->removeAllAdditionalElements(1);
        EXPECT_EQ(root->getRefCount(), 1);
        EXPECT_EQ(branch->release(), 0);
        for (VQCmnElement *element : leaves) {
            EXPECT_EQ(element->getRefCount(), 1);
            element->release();
        }
        for (VQCmnElement *element :
             {static_cast<VQCmnElement *>(newLeaf), static_cast<VQCmnElement *>(newBranch),
              static_cast<VQCmnElement *>(deepLeaf), static_cast<VQCmnElement *>(property)}) {
            EXPECT_EQ(element->getRefCount(), 1);
            element->release();
        }
        root->release();
    }
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;

    TextBranch *root;
    TextBranch *branch;
    std::vector<VQCmnElement *> leaves;
    TextLeaf *newLeaf;
    TextBranch *newBranch;
    TextLeaf *deepLeaf;
    TextLeaf *property;
};

bool filedIn(VQCmnList<VQCmnElement> *list, VQCmnElement *child) {
    return list != nullptr && list->isInit() && list->findObject(child) != nullptr;
}

VQCmnElement *parentOf(VQCmnElement *child) {
    return dropRef(child->getParentBranch());
}

// An add succeeded exactly when the child is filed and linked, and the
// references say so.
// childrenLinked: the references that the child's own children hold on it.
void expectAllOrNothing(int result, VQCmnList<VQCmnElement> *list, VQCmnElement *parent,
                        VQCmnElement *child, const char *name, long childrenLinked = 0) {
    SCOPED_TRACE(name);
    const bool filed = filedIn(list, child);
    EXPECT_EQ(result == 1, filed);
    EXPECT_EQ(parentOf(child), filed ? parent : nullptr);
    EXPECT_EQ(child->getRefCount(), (filed ? 2 : 1) + childrenLinked);
}

} // namespace

// Adding at every level, renaming and finding under a shortage: every add is
// all or nothing, a rename is done or undone with the child still filed and
// found under the name it has, and a find gives null or the right element.
TEST(OomSweep, ElementAddRenameFind) {
    sweep("element add, rename, find", [&](long point, long failures) {
        int added[4] = {0, 0, 0, 0};
        long renamed = S_OK;
        VQCmnElement *found = nullptr;
        {
            Tree tree;
            VQCmnElement *renaming = tree.leaves[4];
            const Outcome outcome = attempt(point, failures, [&] {
                added[0] = tree.root->addLeaf(tree.newLeaf);
                added[1] = tree.root->addBranch(tree.newBranch);
                added[2] = tree.newBranch->addLeaf(tree.deepLeaf);
                added[3] = tree.root->addAdditionalElement(tree.property);
                renamed = renaming->setName("renamed4");
                found = tree.root->findLeaf("newBranch\x7F"
                                            "deep",
                                            1);
            });
            EXPECT_FALSE(outcome.threw);
            if (found != nullptr) {
                EXPECT_EQ(found, tree.deepLeaf);
                found->release();
            }
            expectAllOrNothing(added[0], tree.root->getLeafList(), tree.root, tree.newLeaf, "leaf");
            expectAllOrNothing(added[1], tree.root->getBranchList(), tree.root, tree.newBranch,
                               "branch", added[2] == 1 ? 1 : 0);
            expectAllOrNothing(added[2], tree.newBranch->getLeafList(), tree.newBranch,
                               tree.deepLeaf, "deep leaf");
            expectAllOrNothing(added[3], tree.root->getAdditionalList(), tree.root, tree.property,
                               "additional element");
            // A filed child is found by its name.
            if (added[0] == 1) {
                EXPECT_EQ(dropRef(tree.root->findLeaf("newLeaf", 0)), tree.newLeaf);
            }
            if (added[1] == 1) {
                EXPECT_EQ(dropRef(tree.root->findBranch("newBranch", 0)), tree.newBranch);
            }
            if (added[3] == 1) {
                EXPECT_EQ(dropRef(tree.root->findAdditionalElement("property")), tree.property);
            }
            const bool done = renamed == S_OK;
            if (!done) {
                EXPECT_EQ(renamed, E_OUTOFMEMORY);
            }
            VQCmnElement *byOld = dropRef(tree.root->findLeaf("leaf4", 0));
            VQCmnElement *byNew = dropRef(tree.root->findLeaf("renamed4", 0));
            EXPECT_EQ(done ? byNew : byOld, renaming) << "old " << byOld << " new " << byNew;
            EXPECT_EQ(done ? byOld : byNew, nullptr);
            EXPECT_EQ(renaming->getRefCount(), 2);
            EXPECT_EQ(tree.root->getLeafList()->getCount(), 10ul + (added[0] == 1));
            if (outcome.injected == 0) {
                for (int result : added) {
                    EXPECT_EQ(result, 1);
                }
                EXPECT_EQ(renamed, S_OK);
                EXPECT_EQ(found, tree.deepLeaf);
            }
            return outcome.injected;
        }
    });
    EXPECT_EQ(liveElements(), 0);
}

// Making elements whose constructors create child lists and store names:
// null, or the exception and nothing left alive, or an element that works.
TEST(OomSweep, ElementConstruction) {
    sweep("element construction", [&](long point, long failures) {
        TextBranch *branch = nullptr;
        TextLeaf *leaf = nullptr;
        const Outcome outcome = attempt(point, failures, [&] {
            branch = new TextBranch("made");
            leaf = new TextLeaf("made leaf");
        });
        if (outcome.threw) {
            expectOutOfMemory(outcome, failures);
        }
        if (branch != nullptr && leaf != nullptr) {
            const int result = branch->addLeaf(leaf);
            if (result == 1) {
                EXPECT_EQ(dropRef(branch->findLeaf("made leaf", 0)), leaf);
            } else {
                // Only a name that could not be stored makes the add fail.
                EXPECT_GT(outcome.injected, 0);
            }
            branch->removeAllLeaves(1);
        }
        if (leaf != nullptr) {
            leaf->release();
        }
        if (branch != nullptr) {
            branch->release();
        }
        EXPECT_EQ(liveElements(), 0);
        return outcome.injected;
    });
}

// Clearing a tree while memory runs short takes every child out and unlinks
// it (the leaves of the branches taken out stay in those branches).
TEST(OomSweep, ElementClearing) {
    sweep("element clearing", [&](long point, long failures) {
        Outcome outcome;
        {
            Tree tree;
            EXPECT_EQ(tree.root->addBranch(tree.newBranch), 1);
            EXPECT_EQ(tree.newBranch->addLeaf(tree.deepLeaf), 1);
            EXPECT_EQ(tree.root->addAdditionalElement(tree.property), 1);
            outcome = attempt(point, failures, [&] {
                tree.root->removeAllBranches(1);
                tree.root->removeAllLeaves(1);
                tree.root->removeAllAdditionalElements(1);
            });
            EXPECT_FALSE(outcome.threw);
            EXPECT_EQ(tree.root->getLeafList()->getCount(), 0ul);
            EXPECT_EQ(tree.root->getBranchList()->getCount(), 0ul);
            EXPECT_EQ(tree.root->getAdditionalList()->getCount(), 0ul);
            EXPECT_EQ(parentOf(tree.newBranch), nullptr);
            EXPECT_EQ(parentOf(tree.leaves[0]), nullptr);
            // The branches taken out keep their own leaves.
            EXPECT_EQ(tree.newBranch->getLeafList()->getCount(), 1ul);
            EXPECT_EQ(parentOf(tree.deepLeaf), tree.newBranch);
        }
        EXPECT_EQ(liveElements(), 0);
        return outcome.injected;
    });
}
