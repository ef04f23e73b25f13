// SPDX-License-Identifier: Apache-2.0
// Random adds, removals, renames, finds by path and clearings on an element
// tree, checked against a model tree after every operation: each result, each
// parent link, each list count and each reference count (one of the test's,
// one for the parent's list entry, one for every child linked to it). At the
// end the tree is taken apart and every element must be deleted by its last
// release.
#include <vqcmn/element.h>
#include <vqcmn/testing.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The environment is read once, on the first call. Being set is enough: an empty value or "0"
// turns the trace on too.
bool verbose() {
    static const bool on = std::getenv("VQCMN_FUZZ_VERBOSE") != nullptr;
    return on;
}

// Ends the process at the first mismatch, so the fuzzer reports the input that led to it. It is a
// function and not assert, so builds with NDEBUG still check.
void check(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "element model mismatch: %s\n", what);
        std::abort();
    }
}

// Counts destructor runs of both element classes below. The fuzzer calls the entry point many
// times in one process, so each run sets it back to 0 and compares it at the end with the number
// of elements made.
int deleted = 0;

// Serves for leaves and for additional elements alike; the kind handed to the base tells them
// apart.
class TextLeaf : public VQCmnElement, public VQCmnElementNameString {
public:
    TextLeaf(const char *name, unsigned long kind) : VQCmnElement(kind) { setElementName(name); }

protected:
    // Protected, so test code can neither delete an element directly nor put one on the stack. The
    // way out is the last release, which the count then proves.
    ~TextLeaf() override { ++deleted; }
};

// The types of the leaf and branch lists come from the fuzz input, while the list of additional
// elements has the same type in every branch.
class TextBranch : public VQCmnElement,
                   public VQCmnElementNameString,
                   public VQCmnElementListLeafBranchAdditional {
public:
    TextBranch(const char *name, unsigned long kind, unsigned short leafType,
               unsigned short branchType)
        : VQCmnElement(kind), VQCmnElementListLeafBranchAdditional(leafType, branchType, 0x4000) {
        setElementName(name);
    }

protected:
    ~TextBranch() override { ++deleted; }
};

// The root decides the delimiters of its tree: '.' first, '/' as well; '*'
// and '?' are not allowed in names.
class DottedRoot : public TextBranch {
public:
    DottedRoot(unsigned short leafType, unsigned short branchType)
        : TextBranch("root", Root | Branch, leafType, branchType) {}
    // Either pointer may be null when the caller does not want that answer. The strings are
    // literals, so nobody has to free them. The returned '.' is the delimiter that Model::fullName
    // joins with, whereas resolve splits at both.
    char getTreeDelimiter(const char **delimiters, const char **badCharacters) override {
        if (delimiters) {
            *delimiters = "./";
        }
        if (badCharacters) {
            *badCharacters = "*?";
        }
        return '.';
    }
};

// The values must stay 0 to 2 without a gap: the add operation casts a random number from that
// range to a Kind.
enum Kind { KindLeaf, KindBranch, KindAdditional };

// Model entry for one element. The element pointer stands for the test's own reference, kept until
// the end of the run, so it stays valid whether or not the element is linked. The parent is an
// index into Model::nodes, with -1 for none.
struct Node {
    VQCmnElement *element;
    Kind kind;
    std::string name;
    int parent = -1;
};

// Five names for more elements than that, so that duplicates under one parent come up often.
const char *const kNames[] = {"a", "b", "c", "d", "e"};
// Each breaks a rule of DottedRoot's tree: empty, holding one of the two delimiters, or holding
// one of the two characters that are not allowed.
const char *const kBadNames[] = {"", "x.y", "x/y", "st*r", "q?"};

class Model {
public:
    // Makes 20 unlinked elements, each with the one reference of its creation: the root at index
    // 0, branches at 1 to 6, leaves at 7 to 15 and additional elements at 16 to 19. The vector
    // does not grow afterwards, which lets the main loop hold references to its nodes.
    explicit Model(FuzzedDataProvider &input) {
        const unsigned short types[] = {0x2040, 0x4000};
        nodes.push_back(
            {new DottedRoot(input.PickValueInArray(types), input.PickValueInArray(types)),
             KindBranch, "root"});
        for (int i = 0; i < 6; ++i) {
            // With i = 5 the name is "a" again, so branches 1 and 6 start as duplicates.
            const char *name = kNames[i % 5];
            nodes.push_back({new TextBranch(name, Branch, input.PickValueInArray(types),
                                            input.PickValueInArray(types)),
                             KindBranch, name});
        }
        for (int i = 0; i < 9; ++i) {
            const char *name = kNames[i % 5];
            nodes.push_back({new TextLeaf(name, Leaf), KindLeaf, name});
        }
        for (int i = 0; i < 4; ++i) {
            const char *name = kNames[i % 5];
            nodes.push_back({new TextLeaf(name, AdditionalElement), KindAdditional, name});
        }
    }

    std::vector<Node> nodes;

    // The root counts as rooted itself. The walk up ends because adds that would close a cycle are
    // skipped.
    bool rooted(int index) const {
        while (nodes[index].parent >= 0) {
            index = nodes[index].parent;
        }
        return index == 0;
    }
    // A node is in its own subtree, so the test before an add rules out both an element under
    // itself and one under its own descendant.
    bool inSubtree(int index, int top) const {
        for (; index >= 0; index = nodes[index].parent) {
            if (index == top) {
                return true;
            }
        }
        return false;
    }
    // The child of parent named name in the set of names of kind (leaves and
    // branches share one), or -1.
    int childNamed(int parent, const std::string &name, Kind kind, int except = -1) const {
        for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
            // A branch "a" blocks a leaf "a" under the same parent, but not an additional element
            // "a". The node found may therefore be of the other kind of its set, and callers that
            // care must look at its kind.
            const bool sameSet = kind == KindAdditional ? nodes[i].kind == KindAdditional
                                                        : nodes[i].kind != KindAdditional;
            if (i != except && nodes[i].parent == parent && sameSet && nodes[i].name == name) {
                return i;
            }
        }
        return -1;
    }
    // Unlike childNamed this keeps leaves and branches apart, as they share their names but sit in
    // separate lists.
    int count(int parent, Kind kind) const {
        return static_cast<int>(std::count_if(nodes.begin(), nodes.end(), [&](const Node &node) {
            return node.parent == parent && node.kind == kind;
        }));
    }
    // Builds the name from the node upwards and leaves out the root. For b under a under the root,
    // the name is "b" after the first step and "a.b" after the second, where index 0 ends the
    // walk.
    std::string fullName(int index) const {
        std::string name;
        for (; index > 0 && nodes[index].parent >= 0; index = nodes[index].parent) {
            name = name.empty() ? nodes[index].name : nodes[index].name + "." + name;
        }
        return name;
    }

    // Compares every node, not just the two an operation touched, so a side effect elsewhere in
    // the tree shows up at once.
    void expectConsistent() const {
        for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
            const Node &node = nodes[i];
            VQCmnElement *parent = node.element->getParentBranch();
            check(parent == (node.parent >= 0 ? nodes[node.parent].element : nullptr),
                  "parent link");
            // getParentBranch hands out a reference. Unless it is given back here, the parent's
            // own count check would find one too many.
            if (parent) {
                parent->release();
            }
            // Children of all three kinds count, as each holds a reference to its parent. A branch
            // under the root with two leaves and one additional element has 1 + 1 + 3 = 5.
            const long linkedChildren = std::count_if(
                nodes.begin(), nodes.end(), [&](const Node &other) { return other.parent == i; });
            check(node.element->getRefCount() == 1 + (node.parent >= 0 ? 1 : 0) + linkedChildren,
                  "reference count");
            const VQCmnString name = static_cast<VQCmnElementIName *>(node.element)->getName();
            check(node.name == static_cast<const char *>(name), "name");
            if (node.kind == KindBranch) {
                check(node.element->getLeafList()->getCount() ==
                          static_cast<unsigned long>(count(i, KindLeaf)),
                      "leaf count");
                check(node.element->getBranchList()->getCount() ==
                          static_cast<unsigned long>(count(i, KindBranch)),
                      "branch count");
                VQCmnList<VQCmnElement> *additional = node.element->getAdditionalList();
                check(additional->getCount() ==
                          static_cast<unsigned long>(count(i, KindAdditional)),
                      "additional count");
            }
        }
    }

    // What the clearing operations do, step for step.
    void clearLeaves(int index, bool recursive) {
        for (Node &node : nodes) {
            if (node.parent == index && node.kind == KindLeaf) {
                node.parent = -1;
            }
        }
        // The branches stay linked, so it does not matter that the leaves of this level went
        // first.
        if (recursive) {
            for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
                if (nodes[i].parent == index && nodes[i].kind == KindBranch) {
                    clearLeaves(i, true);
                }
            }
        }
    }
    void clearBranches(int index, bool recursive) {
        for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
            if (nodes[i].parent == index && nodes[i].kind == KindBranch) {
                // With recursion the branches below are taken apart into single ones. Without it,
                // a removed branch keeps its whole subtree. Leaves and additional elements stay
                // with their branch in both cases.
                if (recursive) {
                    clearBranches(i, true);
                }
                nodes[i].parent = -1;
            }
        }
    }
    void clearAdditional(int index, bool recursive) {
        // The descent must come before the unlinking below: it finds the children by their parent
        // index, which that loop resets.
        if (recursive) {
            for (Kind kind : {KindAdditional, KindLeaf, KindBranch}) {
                for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
                    if (nodes[i].parent == index && nodes[i].kind == kind) {
                        clearAdditional(i, true);
                    }
                }
            }
        }
        for (Node &node : nodes) {
            if (node.parent == index && node.kind == KindAdditional) {
                node.parent = -1;
            }
        }
    }
};

int pickNode(FuzzedDataProvider &input, const Model &model) {
    // The range includes both ends, hence the minus one. The root can be picked; operations that
    // cannot use it skip it themselves.
    return input.ConsumeIntegralInRange<int>(0, static_cast<int>(model.nodes.size()) - 1);
}

// A path to node from the root's children, with random delimiters; -1 when
// the node is not in the rooted tree.
std::string pathTo(FuzzedDataProvider &input, const Model &model, int index) {
    std::vector<std::string> names;
    for (; index > 0 && model.nodes[index].parent >= 0; index = model.nodes[index].parent) {
        // The walk goes upwards, so each name goes in front of those already collected.
        names.insert(names.begin(), model.nodes[index].name);
    }
    std::string path;
    for (const std::string &name : names) {
        path += (path.empty() ? "" : (input.ConsumeBool() ? "." : "/")) + name;
    }
    return path;
}

// The model's answer to a find: walk the branches, then the last name as kind.
int resolve(const Model &model, const std::string &path, Kind kind) {
    int at = 0;
    std::size_t start = 0;
    for (;;) {
        // Either delimiter ends a name. "a/b.c" gives "a" from 0 to 1, "b" from 2 to 3 and then
        // "c", after which no delimiter is left.
        const std::size_t end = path.find_first_of("./", start);
        const std::string name =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) {
            // Leaves and branches share their names, so a find for a leaf can meet a branch here.
            // That is a miss: the set holds no second child of this name.
            const int found = model.childNamed(at, name, kind);
            return found >= 0 && model.nodes[found].kind == kind ? found : -1;
        }
        at = model.childNamed(at, name, KindBranch);
        if (at < 0 || model.nodes[at].kind != KindBranch) {
            return -1;
        }
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    deleted = 0;
    Model model(input);
    const int made = static_cast<int>(model.nodes.size());

    // Each round draws at least the two node numbers, so the input runs out and the loop ends.
    while (input.remaining_bytes() > 0) {
        const int target = pickNode(input, model);
        const int other = pickNode(input, model);
        Node &parent = model.nodes[target];
        Node &child = model.nodes[other];
        const int operation = input.ConsumeIntegralInRange(0, 8);
        if (verbose()) {
            std::fprintf(stderr, "op %d target %d (%s) other %d (%s)\n", operation, target,
                         parent.name.c_str(), other, child.name.c_str());
        }
        // Each case runs the operation on the real elements, works out the answer from the model
        // and changes the model just where the operation is to take effect.
        switch (operation) {
        case 0: {
            // Add other to target by its own kind, or by a wrong one.
            if (other == 0 || child.parent >= 0 || model.inSubtree(target, other)) {
                // The model gives no answer for adding the root, an element that already has a
                // parent, or one that would become its own ancestor, so these are not tried.
                break;
            }
            const Kind as = input.ConsumeBool()
                                ? child.kind
                                : static_cast<Kind>(input.ConsumeIntegralInRange(0, 2));
            int result;
            if (as == KindLeaf) {
                result = parent.element->addLeaf(child.element);
            } else if (as == KindBranch) {
                result = parent.element->addBranch(child.element);
            } else {
                result = parent.element->addAdditionalElement(child.element);
            }
            // Three conditions for success: the target is a branch, the method fits the child's
            // kind, and the name is free in its set.
            const bool expected = parent.kind == KindBranch && as == child.kind &&
                                  model.childNamed(target, child.name, child.kind) < 0;
            check(result == (expected ? 1 : 0), "add result");
            if (expected) {
                child.parent = target;
            }
            break;
        }
        // Nothing is skipped here: the root, unlinked elements and children of another parent are
        // tried too and must give 0. A removed element lives on through the test's reference.
        case 1: {
            int result;
            if (child.kind == KindLeaf) {
                result = parent.element->removeLeaf(child.element);
            } else if (child.kind == KindBranch) {
                result = parent.element->removeBranch(child.element);
            } else {
                result = parent.element->removeAdditionalElement(child.element);
            }
            const bool expected = child.parent == target;
            check(result == (expected ? 1 : 0), "remove result");
            if (expected) {
                child.parent = -1;
            }
            break;
        }
        case 2: {
            if (other == 0) {
                break;
            }
            // Bad names are tried just below the root, because it is the root that sets the rules
            // for names.
            const bool bad = model.rooted(other) && input.ConsumeBool();
            const std::string name =
                bad ? input.PickValueInArray(kBadNames) : input.PickValueInArray(kNames);
            const long result = child.element->setName(name.c_str());
            long expected = S_OK;
            if (bad) {
                expected = E_INVALIDARG;
            } else if (name != child.name && child.parent >= 0 &&
                       model.childNamed(child.parent, name, child.kind, other) >= 0) {
                expected = OPC_E_DUPLICATENAME;
            }
            check(result == expected, "rename result");
            if (expected == S_OK) {
                child.name = name;
            }
            break;
        }
        case 3: {
            if (!model.rooted(other) || other == 0) {
                break;
            }
            std::string path = pathTo(input, model, other);
            // The path has at least one character, since the node is rooted and not the root. The
            // replaced character may also be a delimiter: "a.b" then becomes the single name
            // "azb".
            if (input.ConsumeBool()) {
                // A miss: a name replaced somewhere along the path.
                path.replace(input.ConsumeIntegralInRange<std::size_t>(0, path.size() - 1), 1, "z");
            }
            VQCmnElement *found = nullptr;
            int expected = -1;
            // Additional elements are not found by path. Their direct parent is asked by name, and
            // it exists because the node is rooted.
            if (child.kind == KindAdditional) {
                const std::string name = input.ConsumeBool() ? child.name : "z";
                found = model.nodes[child.parent].element->findAdditionalElement(name.c_str());
                expected = model.childNamed(child.parent, name, KindAdditional);
            } else if (child.kind == KindLeaf) {
                found = model.nodes[0].element->findLeaf(path.c_str(), 1);
                expected = resolve(model, path, KindLeaf);
            } else {
                found = model.nodes[0].element->findBranch(path.c_str(), 1);
                expected = resolve(model, path, KindBranch);
            }
            check(found == (expected >= 0 ? model.nodes[expected].element : nullptr), "find");
            // A find hands out a reference; kept, it would fail the next count check.
            if (found) {
                found->release();
            }
            const VQCmnString full = child.element->getFullName();
            check(model.fullName(other) == static_cast<const char *>(full), "getFullName");
            break;
        }
        // The target may also be a leaf or an additional element. The model has no children there,
        // so the call must change nothing. The same holds for the next two operations.
        case 4: {
            const bool recursive = input.ConsumeBool();
            parent.element->removeAllLeaves(recursive);
            model.clearLeaves(target, recursive);
            break;
        }
        case 5: {
            const bool recursive = input.ConsumeBool();
            parent.element->removeAllBranches(recursive);
            model.clearBranches(target, recursive);
            break;
        }
        case 6: {
            const bool recursive = input.ConsumeBool();
            parent.element->removeAllAdditionalElements(recursive);
            model.clearAdditional(target, recursive);
            break;
        }
        case 7: {
            // An add while memory runs out: all or nothing, and never one
            // that would have been refused.
            if (other == 0 || child.parent >= 0 || model.inSubtree(target, other)) {
                break;
            }
            // Worked out before the shortage starts, from the same conditions as in the plain add,
            // except that the method here always fits the child's kind.
            const bool expected =
                parent.kind == KindBranch && model.childNamed(target, child.name, child.kind) < 0;
            VQCmnTestAllocationFailures shortage(input.ConsumeIntegralInRange(0, 12),
                                                 input.ConsumeBool() ? 1 : 1L << 30);
            const int result = child.kind == KindLeaf ? parent.element->addLeaf(child.element)
                               : child.kind == KindBranch
                                   ? parent.element->addBranch(child.element)
                                   : parent.element->addAdditionalElement(child.element);
            check(result == 0 || expected, "an add under a shortage let a refused child in");
            // A failure is excused when the add would have been refused anyway or when at least
            // one allocation was really made to fail.
            check(result == 1 || !expected || shortage.injected() > 0,
                  "an add failed without a shortage");
            if (result == 1) {
                child.parent = target;
            }
            break;
        }
        case 8: {
            // A rename while memory runs out: done, or E_OUTOFMEMORY with
            // nothing changed, or the answer it would have had anyway.
            if (other == 0) {
                break;
            }
            const std::string name = input.PickValueInArray(kNames);
            long expected = S_OK;
            if (name != child.name && child.parent >= 0 &&
                model.childNamed(child.parent, name, child.kind, other) >= 0) {
                expected = OPC_E_DUPLICATENAME;
            }
            long result;
            long injected;
            {
                // The inner block ends the shortage before the result is checked. The number of
                // injected failures is copied out while the object still exists.
                VQCmnTestAllocationFailures shortage(input.ConsumeIntegralInRange(0, 12),
                                                     input.ConsumeBool() ? 1 : 1L << 30);
                result = child.element->setName(name.c_str());
                injected = shortage.injected();
            }
            check(result == expected || (result == E_OUTOFMEMORY && injected > 0),
                  "rename under a shortage");
            // The model follows the actual result and not the expected one, as running out of
            // memory is an allowed outcome too.
            if (result == S_OK) {
                child.name = name;
            }
            break;
        }
        }
        model.expectConsistent();
    }

    // Two passes are needed. Releasing in the same pass would meet elements that a later branch
    // still lists, whose count is then 2 and whose release does not give 0. Clearing without
    // recursion is enough, since every node gets its turn, including those in detached subtrees.
    for (Node &node : model.nodes) {
        node.element->removeAllLeaves(0);
        node.element->removeAllBranches(0);
        node.element->removeAllAdditionalElements(0);
    }
    for (Node &node : model.nodes) {
        check(node.element->getRefCount() == 1, "a reference left after clearing");
        check(node.element->release() == 0, "the last release deletes");
    }
    // The release result alone would not show that a destructor ran; this count does.
    check(deleted == made, "every element deleted");
    return 0;
}
