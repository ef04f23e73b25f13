// SPDX-License-Identifier: Apache-2.0
// The soak run: 16 threads for a set time (seconds, the first argument; 60 by
// default) mixing what a server does all day: a locked map used through
// second handles, reference counting on shared objects, browsing, renaming,
// removing and re-adding elements of a tree, and trace lines to two
// alternating files with a small limit. At the end it checks its invariants
// (counts, references, no live object, every trace line whole) and exits
// non-zero on any breach.
#include <vqcmn/element.h>
#include <vqcmn/list.h>
#include <vqcmn/object.h>
#include <vqcmn/trace.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Worker numbers run from 0 to 15, so the payload letters run from 'a' to 'p'. The trace check
// matches payloads with [a-z]+, so more than 26 threads would run past 'z' and break it.
constexpr int kThreads = 16;
constexpr int kShared = 32;
constexpr int kBranches = 8;
constexpr int kLeavesPerThread = 6;
constexpr unsigned long kFileLimit = 64 * 1024;

// Raised by the constructors of the three classes below and lowered by their destructors. Atomic
// because a reference dropped once too often would run a destructor on a worker while others still
// count.
std::atomic<int> liveObjects{0};
std::atomic<int> breaches{0};

// Reports and counts, but lets the run go on, so one run can show several breaches; main turns a
// nonzero count into exit code 1. Checks without numbers to compare leave both values at 0.
void breach(const char *what, long got = 0, long expected = 0) {
    std::fprintf(stderr, "soak: BREACH: %s (got %ld, expected %ld)\n", what, got, expected);
    ++breaches;
}

// The number is the object's own key, but the workers file it under keys they pass to add, so one
// object can sit in the map under many keys at once, each entry holding its own reference.
class Shared : public VQCmnObject {
public:
    explicit Shared(unsigned long number) : VQCmnObject(TypeOTH), number_(number) { ++liveObjects; }
    int getKey(unsigned long &key) override {
        key = number_;
        return 1;
    }
    int hasKey(unsigned long key) override { return key == number_; }

protected:
    // Protected, so an object can't be put on the stack or deleted directly: its life ends through
    // release, which is what the final checks measure.
    ~Shared() override { --liveObjects; }

private:
    unsigned long number_;
};

class SoakLeaf : public VQCmnElement, public VQCmnElementNameString {
public:
    explicit SoakLeaf(const char *text) : VQCmnElement(Leaf) {
        setElementName(text);
        ++liveObjects;
    }

protected:
    ~SoakLeaf() override { --liveObjects; }
};

class SoakBranch : public VQCmnElement,
                   public VQCmnElementNameString,
                   public VQCmnElementListLeafBranch {
public:
    SoakBranch(const char *text, unsigned long kind)
        : VQCmnElement(kind), VQCmnElementListLeafBranch(0x2040, 0x2040) {
        setElementName(text);
        ++liveObjects;
    }

protected:
    ~SoakBranch() override { --liveObjects; }
};

// One per worker, written only by it and summed after the joins, so plain longs are enough.
struct Counts {
    long listOps = 0;
    long references = 0;
    long finds = 0;
    long renames = 0;
    long moves = 0;
    long lines = 0;
};

// Filled completely before the first thread starts. From then on no vector here changes its size;
// the workers write only to their own slots of home and netAdds, which therefore need no lock.
struct World {
    VQCmnListHeader map;
    std::vector<Shared *> shared;
    SoakBranch *root = nullptr;
    std::vector<SoakBranch *> branches;
    // leaves[thread][i]; only that thread renames and moves them.
    std::vector<std::vector<SoakLeaf *>> leaves;
    // The branch index each leaf is filed in, -1 when out; its thread's own.
    std::vector<std::vector<int>> home;
    // Entries each thread has added and not yet removed. Their sum is what the map must count at
    // the end.
    std::vector<long> netAdds;
    std::atomic<bool> stop{false};
};

// Formatted into a buffer of known size: a chain of std::string additions
// here makes GCC 12 at -O3 report an overlap inside <string> that cannot
// happen (-Wrestrict).
std::string leafName(int thread, int index, unsigned generation) {
    // Two ints and an unsigned at their longest need 35 characters with the closing zero, so no
    // name is cut. Thread 3, leaf 2 starts as "t3l2g0" and becomes "t3l2g1" at its first rename.
    char name[48];
    std::snprintf(name, sizeof name, "t%dl%dg%u", thread, index, generation);
    return name;
}

std::string branchName(long index) {
    char name[24];
    std::snprintf(name, sizeof name, "b%ld", index);
    return name;
}

// Runs one random operation after another until told to stop. Each result is judged only where
// other threads can't change it: on the thread's own keys and leaves, on branches that never move,
// and on references main still holds.
void work(World &world, int thread, Counts &counts) {
    // A fixed seed per thread, 1 for thread 0 and 7920 for thread 1, so a thread draws the same
    // sequence of operations in every run; how the threads interleave and where they stop still
    // differ.
    std::mt19937 random(static_cast<unsigned>(thread * 7919 + 1));
    std::vector<unsigned long> ownKeys;
    unsigned long nextKey = 0;
    std::vector<unsigned> generation(kLeavesPerThread, 0);
    VQCmnTrace &trace = *getVQCmnTrace();
    // Length and letter both follow from the thread number: thread 2 writes 62 times 'c'.
    // checkTraceFiles rebuilds the text from the number in the line, so a cut or mixed line shows.
    const std::string payload(60 + thread, static_cast<char>('a' + thread));

    // Relaxed is enough, since the flag carries no other data and main reads the results only
    // after the joins. It is tested between operations, so no group is left half done.
    while (!world.stop.load(std::memory_order_relaxed)) {
        switch (random() % 6) {
        case 0: {
            // A second handle locks at its first operation and holds the
            // lock for the whole group, as a server's request would.
            VQCmnListHeader handle(world.map);
            for (int i = 0; i < 4; ++i) {
                // At 50 keys a pass must remove, which bounds the map at 16 * 50 = 800 entries
                // however long the soak runs.
                if (ownKeys.size() < 50 && random() % 2 == 0) {
                    // The thread number sits above bit 24, so thread 3 uses 0x3000000, 0x3000001
                    // and so on, and no two threads share a key while nextKey stays below 2^24.
                    // KeyNumber makes the pointer argument the number itself, not an address.
                    const unsigned long key =
                        (static_cast<unsigned long>(thread) << 24) | nextKey++;
                    handle.add(world.shared[random() % kShared], reinterpret_cast<void *>(key),
                               KeyNumber);
                    ownKeys.push_back(key);
                    ++world.netAdds[thread];
                } else if (!ownKeys.empty()) {
                    // The newest key. No other thread removes it, so a failed find or removal is a
                    // breach whatever the others are doing.
                    const unsigned long key = ownKeys.back();
                    void *found = handle.findKey(reinterpret_cast<void *>(key), KeyNumber);
                    if (found == nullptr) {
                        breach("own key not found");
                    } else {
                        // findKey hands out a reference of its own. Kept, it would show at the end
                        // as one reference more than the map's entries explain.
                        static_cast<VQCmnObject *>(found)->release();
                    }
                    if (handle.removeKey(reinterpret_cast<void *>(key), KeyNumber) != 1) {
                        breach("own key not removed");
                    }
                    ownKeys.pop_back();
                    --world.netAdds[thread];
                }
                ++counts.listOps;
            }
            handle.autoUnlock();
            break;
        }
        case 1: {
            Shared *object = world.shared[random() % kShared];
            for (int i = 0; i < 8; ++i) {
                object->addRef();
            }
            for (int i = 0; i < 8; ++i) {
                // Main's own reference lasts until the workers are joined, so no release here may
                // reach 0. An object with three entries stands at 4, rises to 12 and falls back to
                // 4 if no other thread touches it.
                if (object->release() <= 0) {
                    breach("a shared object went while referenced");
                }
            }
            counts.references += 16;
            break;
        }
        case 2: {
            // Browse anybody's leaf by its path.
            const int owner = static_cast<int>(random() % kThreads);
            const int index = static_cast<int>(random() % kLeavesPerThread);
            // Reading another thread's leaf is possible because main keeps a reference to every
            // leaf until after the joins, even while the leaf is out of the tree.
            VQCmnElement *leaf = world.leaves[owner][index];
            VQCmnElement *parent = leaf->getParentBranch();
            // No parent means the leaf is out of the tree at the moment, so there is no path to
            // look up.
            if (parent != nullptr) {
                const VQCmnString path = leaf->getFullName();
                VQCmnElement *found = world.root->findLeaf(path, 1);
                if (found != nullptr) {
                    // Another owner may rename or move its leaf between getFullName and findLeaf,
                    // so a miss or a different leaf counts only for the thread's own, which nobody
                    // else changes.
                    if (found != leaf && owner == thread) {
                        breach("a path found another leaf");
                    }
                    found->release();
                } else if (owner == thread) {
                    breach("own filed leaf not found by its path");
                }
                parent->release();
            }
            // Branches are neither renamed nor removed while workers run, so this lookup must
            // succeed for every thread.
            VQCmnElement *branch = world.root->findBranch(
                branchName(static_cast<long>(random() % kBranches)).c_str(), 0);
            if (branch == nullptr) {
                breach("a branch not found");
            } else {
                branch->release();
            }
            ++counts.finds;
            break;
        }
        case 3: {
            const int index = static_cast<int>(random() % kLeavesPerThread);
            // The generation rises before use and never returns to an earlier name, and thread and
            // index keep names apart between leaves. No sibling can hold the new name, so setName
            // has no reason to refuse.
            const std::string name = leafName(thread, index, ++generation[index]);
            if (world.leaves[thread][index]->setName(name.c_str()) != S_OK) {
                breach("a unique rename failed");
            }
            ++counts.renames;
            break;
        }
        case 4: {
            const int index = static_cast<int>(random() % kLeavesPerThread);
            SoakLeaf *leaf = world.leaves[thread][index];
            // A reference into the thread's own row, so the assignments below update the record
            // that main later compares with the tree.
            int &at = world.home[thread][index];
            if (at >= 0) {
                if (world.branches[at]->removeLeaf(leaf) != 1) {
                    breach("removing an own leaf failed");
                }
                at = -1;
            } else {
                const int to = static_cast<int>(random() % kBranches);
                if (world.branches[to]->addLeaf(leaf) != 1) {
                    breach("adding an own leaf failed");
                } else {
                    // Set only after a successful add, so the record says where the tree really
                    // took the leaf; after a refused add it stays at -1.
                    at = to;
                }
            }
            ++counts.moves;
            break;
        }
        case 5:
            // The number in the line is the count before this call, so the first is #0. The count
            // grows by what writeLine returns.
            counts.lines +=
                trace.writeLine(Info, GroupUser1, "[SOAK|worker| thread]", "soak t%d #%ld %s",
                                thread, counts.lines, payload.c_str());
            break;
        }
    }
    // Leave the map as counted: the keys that stay are this thread's net adds.
}

// Every line of the files is whole; the soak's own lines carry their whole
// payload.
long checkTraceFiles(const std::string &first, const std::string &second) {
    // Matched against the whole line after getline has taken the '\n', so the '\r' must be there.
    // A dot doesn't match '\r', so a second one inside the text fails too.
    static const std::regex line(
        "[EWI ] .{0,3} [0-9]{4,} [0-9]{2}-[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} .{35} (.*)\r");
    static const std::regex soakText("soak t([0-9]+) #[0-9]+ ([a-z]+)");
    long lines = 0;
    for (const std::string &path : {first, second}) {
        // Binary mode keeps the '\r' that the layout check needs. A file that can't be opened
        // reads as empty and adds no lines and no breach.
        std::ifstream in(path, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string all = buffer.str();
        if (!all.empty() && all.back() != '\n') {
            breach("a trace file ends inside a line");
        }
        std::istringstream lines_(all);
        for (std::string text; std::getline(lines_, text);) {
            std::smatch match;
            if (!std::regex_match(text, match, line)) {
                breach("a trace line not laid out exactly");
                std::fprintf(stderr, "  [%s]\n", text.c_str());
                continue;
            }
            const std::string body = match[1].str();
            std::smatch soak;
            // Lines with other text need only the right layout; just the workers' own lines have a
            // payload that can be rebuilt.
            if (std::regex_match(body, soak, soakText)) {
                const int thread = std::stoi(soak[1].str());
                if (soak[2].str() != std::string(60 + thread, static_cast<char>('a' + thread))) {
                    breach("a trace line with a broken payload");
                }
            }
            ++lines;
        }
    }
    return lines;
}

} // namespace

// Sets up the shared state, runs the workers, then checks while nothing else runs. Returns 0 when
// all holds, 1 on a breach and 2 if the trace files can't be opened. An argument that isn't a
// number gives 0 seconds.
int main(int argc, char **argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    // The process id keeps runs at the same time out of each other's files.
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("vqcmn-soak-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const std::string first = (directory / "soak1.log").string();
    const std::string second = (directory / "soak2.log").string();

    VQCmnTrace &trace = *getVQCmnTrace();
    std::uint32_t savedLevels[4];
    for (int i = 0; i < 4; ++i) {
        savedLevels[i] = trace.levels[i].load();
    }
    trace.setLevels(GroupAll, GroupAll, GroupUser1, GroupOLG);
    if (trace.setFile(first.c_str(), second.c_str(), kFileLimit, 2) != 1) {
        std::fprintf(stderr, "soak: cannot open the trace files in %s\n", directory.c_str());
        return 2;
    }
    trace.objectLog.lock();
    // Taken before the soak creates its objects, so the final comparison is with this count and
    // not with zero.
    const unsigned long loggedBefore = trace.objectLog.getCount();
    trace.objectLog.unlock();

    World world;
    {
        VQCmnListConfig config(Map | Lock | Blocks | KeyNumber | DataObject, 16, 101);
        world.map.create(&config);
    }
    for (int i = 0; i < kShared; ++i) {
        world.shared.push_back(new Shared(static_cast<unsigned long>(i)));
    }
    world.root = new SoakBranch("root", Root | Branch);
    for (int i = 0; i < kBranches; ++i) {
        world.branches.push_back(new SoakBranch(branchName(i).c_str(), Branch));
        world.root->addBranch(world.branches.back());
    }
    world.leaves.resize(kThreads);
    world.home.resize(kThreads);
    world.netAdds.assign(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLeavesPerThread; ++i) {
            world.leaves[t].push_back(new SoakLeaf(leafName(t, i, 0).c_str()));
            // Spreads the 96 leaves evenly, 12 to a branch: thread 15's leaf 5 goes to branch 20 %
            // 8 = 4.
            const int at = (t + i) % kBranches;
            world.home[t].push_back(world.branches[at]->addLeaf(world.leaves[t].back()) == 1 ? at
                                                                                             : -1);
        }
    }

    // Sized up front because each worker holds a reference to its element; growing the vector
    // later would leave those dangling.
    std::vector<Counts> counts(kThreads);
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(work, std::ref(world), t, std::ref(counts[t]));
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    world.stop = true;
    for (std::thread &worker : threads) {
        // Everything below relies on these joins: the counters and records are plain values, and
        // the references must have stopped moving before they are compared.
        worker.join();
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The map holds exactly the net adds, each a reference on its object.
    long expectedEntries = 0;
    for (long adds : world.netAdds) {
        expectedEntries += adds;
    }
    if (static_cast<long>(world.map.getCount()) != expectedEntries) {
        breach("map count", static_cast<long>(world.map.getCount()), expectedEntries);
    }
    // Starts at 1 for main's own reference, and the walk adds one for each entry. An object filed
    // under three keys must show 4.
    std::vector<long> held(kShared, 1);
    long walked = 0;
    // The walk counts for itself, so a map whose counter and entries disagree is caught even if
    // one of them matches the net adds.
    for (tagVQCmnListPosition *position = world.map.getStartPosition(); position; ++walked) {
        auto *object = static_cast<VQCmnObject *>(world.map.getNext(position));
        for (int i = 0; i < kShared; ++i) {
            held[i] += object == world.shared[i];
        }
    }
    if (walked != expectedEntries) {
        breach("map walk", walked, expectedEntries);
    }
    for (int i = 0; i < kShared; ++i) {
        if (world.shared[i]->getRefCount() != held[i]) {
            breach("shared object references", world.shared[i]->getRefCount(), held[i]);
        }
    }
    // Gives up the entries' references, so it must come after the comparison above and before the
    // releases below, each of which then has to reach 0.
    world.map.destroy();
    for (Shared *object : world.shared) {
        if (object->release() != 0) {
            breach("a shared object survived its last release");
        }
    }

    // Each leaf is filed where its thread put it, linked to it, and counted.
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLeavesPerThread; ++i) {
            SoakLeaf *leaf = world.leaves[t][i];
            const int at = world.home[t][i];
            VQCmnElement *parent = leaf->getParentBranch();
            if (parent != (at >= 0 ? world.branches[at] : nullptr)) {
                breach("a leaf's parent link");
            }
            if (parent) {
                parent->release();
            }
            // A filed leaf has main's reference and its branch's, one that is out only main's. A
            // higher count means some lookup kept a reference.
            if (leaf->getRefCount() != (at >= 0 ? 2 : 1)) {
                breach("a leaf's references", leaf->getRefCount(), at >= 0 ? 2 : 1);
            }
        }
    }
    // Taken apart from the bottom up while main still holds every element. Once the lists have let
    // go, main's reference is the last and each release below must return 0.
    for (SoakBranch *branch : world.branches) {
        branch->removeAllLeaves(1);
    }
    world.root->removeAllBranches(1);
    for (auto &own : world.leaves) {
        for (SoakLeaf *leaf : own) {
            if (leaf->release() != 0) {
                breach("a leaf survived its last release");
            }
        }
    }
    for (SoakBranch *branch : world.branches) {
        if (branch->release() != 0) {
            breach("a branch survived its last release");
        }
    }
    if (world.root->release() != 0) {
        breach("the root survived its last release");
    }
    // Checks the destructors themselves, not the returned counts: all 137 objects (32 shared, 9
    // branches with the root, 96 leaves) must have been destroyed.
    if (liveObjects != 0) {
        breach("live objects at the end", liveObjects, 0);
    }
    trace.objectLog.lock();
    const unsigned long loggedAfter = trace.objectLog.getCount();
    trace.objectLog.unlock();
    if (loggedAfter != loggedBefore) {
        breach("objects left in the object log", static_cast<long>(loggedAfter),
               static_cast<long>(loggedBefore));
    }

    // Takes the trace off the two files before they are read and deleted.
    trace.setFile(nullptr, nullptr, 0, 0);
    trace.setLevels(savedLevels[0], savedLevels[1], savedLevels[2], savedLevels[3]);
    const long fileLines = checkTraceFiles(first, second);
    std::error_code ignored;
    // The error code form doesn't throw, so a directory that can't be removed doesn't fail the
    // run.
    std::filesystem::remove_all(directory, ignored);

    Counts total;
    for (const Counts &c : counts) {
        total.listOps += c.listOps;
        total.references += c.references;
        total.finds += c.finds;
        total.renames += c.renames;
        total.moves += c.moves;
        total.lines += c.lines;
    }
    // The lines kept in the files are reported beside the lines written but not compared with
    // them, as the files have a size limit.
    std::printf("soak: %d threads, %.1f s: %ld list operations, %ld addRef/release, %ld finds, %ld "
                "renames, "
                "%ld removals and adds, %ld trace lines (%ld kept in the two files)\n",
                kThreads, elapsed, total.listOps, total.references, total.finds, total.renames,
                total.moves, total.lines, fileLines);
    if (breaches != 0) {
        std::printf("soak: %d breaches\n", breaches.load());
        return 1;
    }
    std::printf("soak: all invariants hold\n");
    return 0;
}
