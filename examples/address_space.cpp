// SPDX-License-Identifier: Apache-2.0
// address_space: the address space of an OPC server, built, browsed from
// several threads while it is quiet and while it changes, and taken apart
// again.
//
//   address_space [--tags N] [--seconds S] [--changes C] [folder]
//
// The trace goes to two alternating files in `folder` (default
// /tmp/vqcmn_address_space), with the object lines of group REF on for a part
// of the run. At the end the program prints what it built and found, the
// build time, the heap per tag, the lookup rates of 1, 2, 4 and 8 clients
// (on a quiet tree, all on one folder, without references, and while one
// writer renames, removes and adds tags), the writer's own rate, the longest
// single lookup and change, the trace files, and how many elements are left
// alive: none may be.
//
// --tags N builds N tags (default 12,000) in at least four areas of up to
// 100,000 tags each. The object log is on at every size (objects enter and
// leave it in constant time); the object lines, which write a trace line per
// reference, are kept for spaces of up to 20,000 tags, so that the trace
// files of a large space hold the run rather than its references. The
// elements count themselves for every size. --seconds S is the
// time of each measured line (default 0.3). --changes C holds the writer to
// at most C changes per second (default: as many as it can), so that the
// readers can be measured beside a writer of a given pace.

// This program names the library's values by their namespace (vqcmn::Root,
// vqcmn::GroupREF), so that names such as Lock or Info stay free for its own.
#define VQCMN_NO_GLOBAL_ENUMERATORS
#include <vqcmn/element.h>
#include <vqcmn/ref.h>
#include <vqcmn/trace.h>

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr long kDefaultTags = 12000;
constexpr int kLeastAreas = 4;
constexpr long kMostTagsPerArea = 100000;
constexpr long kMostTracedTags = 20000;
constexpr int kDevices = 200;
constexpr int kBurstClients = 4;
constexpr int kClientCounts[] = {1, 2, 4, 8};
constexpr int kHotTags = 16;
constexpr double kDefaultSeconds = 0.3;
constexpr unsigned long kTraceFileLimit = 512 * 1024;

// Elements alive, counted by a member of every element class below the root
// (a child that stays alive keeps its parents alive).
std::atomic<long> liveElements{0};
struct LiveCount {
    LiveCount() { ++liveElements; }
    ~LiveCount() { --liveElements; }
    LiveCount(const LiveCount &) = delete;
    LiveCount &operator=(const LiveCount &) = delete;
};

// The shape of the space: tags spread evenly over the areas.
struct Layout {
    explicit Layout(long tagCount)
        : tags(tagCount),
          areas(static_cast<int>(
              std::max<long>(kLeastAreas, (tagCount + kMostTagsPerArea - 1) / kMostTagsPerArea))) {}
    int tagsIn(int area) const {
        return static_cast<int>(tags / areas + (area < tags % areas ? 1 : 0));
    }
    long tags;
    int areas;
};

// The root decides the tree's delimiters: "Area2.Tag0042", and names must not
// hold the characters that clients use for wildcards.
class ServerRoot : public VQCmnElement,
                   public VQCmnElementNameString,
                   public VQCmnElementListBranchAdditional {
public:
    ServerRoot()
        : VQCmnElement(vqcmn::Root | vqcmn::Branch),
          VQCmnElementListBranchAdditional(vqcmn::Map | vqcmn::ObjectTextKey, vqcmn::List) {
        setElementName("Server");
    }
    char getTreeDelimiter(const char **delimiters, const char **badCharacters) override {
        if (delimiters) {
            *delimiters = ".";
        }
        if (badCharacters) {
            *badCharacters = "*?";
        }
        return '.';
    }
};

// An area of the plant: tags and devices in maps filed by name text that
// grow with them (Grows), properties in a short list.
class Area : public VQCmnElement,
             public VQCmnElementNameString,
             public VQCmnElementListLeafBranchAdditional {
public:
    explicit Area(const char *areaName)
        : VQCmnElement(vqcmn::Branch),
          VQCmnElementListLeafBranchAdditional(vqcmn::Map | vqcmn::Grows | vqcmn::ObjectTextKey,
                                               vqcmn::Map | vqcmn::Grows | vqcmn::ObjectTextKey,
                                               vqcmn::List) {
        setElementName(areaName);
    }

private:
    LiveCount alive_;
};

// A process value. Most tags have no properties, so the list for them is
// made only for the tags that get one.
class Tag : public VQCmnElement, public VQCmnElementNameString, public VQCmnElementListAdditional {
public:
    explicit Tag(const char *tagName) : VQCmnElement(vqcmn::Leaf), VQCmnElementListAdditional(0) {
        setElementName(tagName);
    }

private:
    LiveCount alive_;
};

// A field device, known by its bus address.
class Device : public VQCmnElement, public VQCmnElementNameInt {
public:
    explicit Device(unsigned long address) : VQCmnElement(vqcmn::Leaf) { setElementName(address); }

private:
    LiveCount alive_;
};

// A property of an element (engineering unit, description).
class Property : public VQCmnElement, public VQCmnElementNameString {
public:
    explicit Property(const char *propertyName) : VQCmnElement(vqcmn::AdditionalElement) {
        setElementName(propertyName);
    }

private:
    LiveCount alive_;
};

std::string areaName(int area) {
    return "Area" + std::to_string(area);
}

std::string tagName(int tag) {
    char text[16];
    std::snprintf(text, sizeof text, "Tag%04d", tag);
    return text;
}

// "Area<a>.Tag<tttt>" into text, without the heap: the clients' own work
// stays out of the rates they measure.
const char *tagPath(char (&text)[32], int area, int tag) {
    std::snprintf(text, sizeof text, "Area%d.Tag%04d", area, tag);
    return text;
}

long liveObjects(VQCmnTrace *trace) {
    trace->objectLog.lock();
    long count = static_cast<long>(trace->objectLog.getCount());
    trace->objectLog.unlock();
    return count;
}

// Asked for (--help): to standard output, success; otherwise an error.
int usage(const char *program, bool asked) {
    std::fprintf(asked ? stdout : stderr,
                 "usage: %s [--tags N] [--seconds S] [--changes C] [folder]\n"
                 "  --tags N: tags of the space (default %ld), in at least %d areas of up to %ld\n"
                 "  --seconds S: time of each measured line (default %.1f)\n"
                 "  --changes C: at most C changes per second by the writer (default: no limit)\n"
                 "  folder: where the two trace files go (default /tmp/vqcmn_address_space)\n",
                 program, kDefaultTags, kLeastAreas, kMostTagsPerArea, kDefaultSeconds);
    return asked ? 0 : 2;
}

int refuse(const char *program, const char *what, const char *argument) {
    std::fprintf(stderr, "address_space: %s '%s'\n", what, argument);
    return usage(program, false);
}

// A whole positive number of at most 100 million, or 0.
long tagCount(const char *text) {
    char *end = nullptr;
    long value = std::strtol(text, &end, 10);
    return *text && *end == 0 && value > 0 && value <= 100000000 ? value : 0;
}

// Seconds from 0.01 to an hour, or 0.
double secondsOf(const char *text) {
    char *end = nullptr;
    double value = std::strtod(text, &end);
    return *text && *end == 0 && value >= 0.01 && value <= 3600 ? value : 0;
}

// The heap in use, the blocks of their own (large chain tables) included.
double heapInUse() {
    struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// The processors this process may run on.
int usableCores() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

struct Counts {
    long built = 0;
    long properties = 0;
    long found = 0;
    long lookups = 0;
    long renamed = 0;
    long removed = 0;
    long added = 0;
    double longestLookup = 0;
    double longestChange = 0;
};

// Adds a new child below parent. The holder adopts the creator's reference
// and drops it on return: the parent's list holds the element from then on.
bool plant(VQCmnElement *parent, VQCmnElement *created, int (VQCmnElement::*add)(VQCmnElement *),
           Counts &counts) {
    VQCmnRef child(created, VQCmnAdopt);
    bool added = child && (parent->*add)(child.get()) == 1;
    counts.built += added ? 1 : 0;
    return added;
}

// A tag, and every tenth with its engineering unit.
bool addTag(VQCmnElement *area, int t, Counts &counts) {
    VQCmnRef tag(new Tag(tagName(t).c_str()), VQCmnAdopt);
    if (!tag || area->addLeaf(tag.get()) != 1) {
        return false;
    }
    ++counts.built;
    if (t % 10 != 0) {
        return true;
    }
    VQCmnListConfig config(vqcmn::List | vqcmn::Lock | vqcmn::Blocks | vqcmn::KeyNone |
                           vqcmn::DataObject);
    tag->createAdditionalList(&config);
    ++counts.properties;
    return plant(tag.get(), new Property("EngineeringUnit"), &VQCmnElement::addAdditionalElement,
                 counts);
}

bool build(ServerRoot *root, const Layout &layout, Counts &counts) {
    bool ok = plant(root, new Property("Vendor site"), &VQCmnElement::addAdditionalElement, counts);
    counts.properties += ok ? 1 : 0;
    for (int a = 0; a < layout.areas && ok; ++a) {
        VQCmnRef area(new Area(areaName(a).c_str()), VQCmnAdopt);
        if (!area || root->addBranch(area.get()) != 1) {
            return false;
        }
        ++counts.built;
        ok = plant(area.get(), new Property("Description"), &VQCmnElement::addAdditionalElement,
                   counts);
        counts.properties += ok ? 1 : 0;
        for (int t = 0; t < layout.tagsIn(a) && ok; ++t) {
            ok = addTag(area.get(), t, counts);
        }
    }
    // The devices of the first area, by bus address.
    VQCmnRef devices(root->findBranch(areaName(0).c_str(), 0), VQCmnAdopt);
    for (int d = 1; d <= kDevices && ok && devices; ++d) {
        ok = plant(devices.get(), new Device(static_cast<unsigned long>(1000 + d)),
                   &VQCmnElement::addLeaf, counts);
    }
    return ok && devices;
}

// What the clients do: look tags up anywhere in a quiet tree, all on the
// same few tags of one area, anywhere without taking references (the
// visit), or anywhere while one writer changes the tree.
enum class Situation { Quiet, OneFolder, WithoutReferences, Changing };

const char *situationText(Situation situation) {
    switch (situation) {
    case Situation::Quiet:
        return "quiet tree";
    case Situation::OneFolder:
        return "on one folder";
    case Situation::WithoutReferences:
        return "quiet tree, without references";
    case Situation::Changing:
        return "changing tree";
    }
    return "";
}

// Each client counts in a line of its own; the counts are added up at the
// end, so that no client writes where another one writes.
struct alignas(64) ClientCount {
    long lookups = 0;
    long found = 0;
    double longest = 0;
};

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One client: lookups by path until the deadline. On the changing tree each
// lookup is timed from the end of the one before, so that it costs one read
// of the clock (about 30 ns, a tenth of a lookup of one client at 12,000
// tags) rather than two; its span includes the making of its path, so the
// longest one is, if anything, overstated.
void browse(ServerRoot *root, const Layout &layout, Situation situation, unsigned seed,
            Clock::time_point deadline, ClientCount &count) {
    const bool timed = situation == Situation::Changing;
    char path[32];
    Clock::time_point start = Clock::now();
    for (long i = 0;; ++i) {
        if (i % 64 == 0 && (timed ? start : Clock::now()) >= deadline) {
            count.lookups = i;
            return;
        }
        seed = seed * 1103515245u + 12345u;
        int area = static_cast<int>((seed >> 8) % static_cast<unsigned>(layout.areas));
        seed = seed * 1103515245u + 12345u;
        int tag = static_cast<int>((seed >> 4) % static_cast<unsigned>(layout.tagsIn(area)));
        if (situation == Situation::OneFolder) {
            area = 1;
            tag %= kHotTags;
        }
        tagPath(path, area, tag);
        if (situation == Situation::WithoutReferences) {
            count.found += root->visitLeaf(path, [](VQCmnElement *) {});
        } else if (VQCmnRef leaf(root->findLeaf(path, 1), VQCmnAdopt); leaf) {
            ++count.found;
        }
        if (timed) {
            const Clock::time_point end = Clock::now();
            count.longest =
                std::max(count.longest, std::chrono::duration<double>(end - start).count());
            start = end;
        }
    }
}

// The writer: renames each tag of the last area and back, removes each tag
// of the area before it and adds it again, one tag after the other, until
// stopped; a change begun is finished, so the tree ends as it began. With a
// pace, it starts no change before its turn at pace changes per second.
// Returns the changes.
long change(ServerRoot *root, const Layout &layout, double pace, const std::atomic<bool> &stop,
            Counts &counts) {
    VQCmnRef renamed(root->findBranch(areaName(layout.areas - 1).c_str(), 0), VQCmnAdopt);
    VQCmnRef churned(root->findBranch(areaName(layout.areas - 2).c_str(), 0), VQCmnAdopt);
    const int tags = std::min(layout.tagsIn(layout.areas - 1), layout.tagsIn(layout.areas - 2));
    long changes = 0;
    const Clock::time_point begin = Clock::now();
    auto timed = [&counts, &changes, pace, begin](auto step) {
        if (pace > 0) {
            std::this_thread::sleep_until(
                begin + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(static_cast<double>(changes) / pace)));
        }
        const Clock::time_point start = Clock::now();
        bool done = step();
        counts.longestChange = std::max(counts.longestChange, secondsSince(start));
        changes += done ? 1 : 0;
        return done;
    };
    for (int t = 0; !stop.load(std::memory_order_relaxed); t = (t + 1) % tags) {
        const std::string name = tagName(t);
        if (VQCmnRef tag(renamed->findLeaf(name.c_str(), 0), VQCmnAdopt); tag) {
            const std::string old = name + "_old";
            if (timed([&] { return tag->setName(old.c_str()) == S_OK; })) {
                ++counts.renamed;
                timed([&] { return tag->setName(name.c_str()) == S_OK; });
            }
        }
        if (VQCmnRef tag(churned->findLeaf(name.c_str(), 0), VQCmnAdopt); tag) {
            // Its properties link to it: they go first, or they would keep
            // it alive outside the tree.
            tag->removeAllAdditionalElements(0);
            if (timed([&] { return churned->removeLeaf(tag.get()) == 1; })) {
                ++counts.removed;
                Counts again;
                if (timed([&] { return addTag(churned.get(), t, again); })) {
                    ++counts.added;
                }
            }
        }
    }
    return changes;
}

struct Rates {
    double lookups = 0;
    double changes = 0;
    // The longest single lookup and change of the line, in seconds.
    double longestLookup = 0;
    double longestChange = 0;
};

// clients clients (and with Changing the writer) for seconds; the rates.
Rates measure(ServerRoot *root, const Layout &layout, Counts &counts, int clients,
              Situation situation, double seconds, double pace) {
    std::vector<ClientCount> client(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    std::atomic<bool> stop{false};
    long changes = 0;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([root, &layout, situation, c, deadline, &client] {
            browse(root, layout, situation, 12345u + static_cast<unsigned>(c), deadline,
                   client[static_cast<std::size_t>(c)]);
        });
    }
    std::thread writer;
    Counts written;
    if (situation == Situation::Changing) {
        writer = std::thread([root, &layout, pace, &stop, &written, &changes] {
            changes = change(root, layout, pace, stop, written);
        });
    }
    if (clients == 0) {
        std::this_thread::sleep_until(deadline);
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    const double elapsed = secondsSince(start);
    stop.store(true);
    if (writer.joinable()) {
        writer.join();
    }
    const double changed = secondsSince(start);
    Rates rates;
    long lookups = 0;
    for (const ClientCount &count : client) {
        lookups += count.lookups;
        counts.lookups += count.lookups;
        counts.found += count.found;
        rates.longestLookup = std::max(rates.longestLookup, count.longest);
    }
    counts.renamed += written.renamed;
    counts.removed += written.removed;
    counts.added += written.added;
    rates.longestChange = written.longestChange;
    counts.longestLookup = std::max(counts.longestLookup, rates.longestLookup);
    counts.longestChange = std::max(counts.longestChange, rates.longestChange);
    rates.lookups = elapsed > 0 ? static_cast<double>(lookups) / elapsed : 0.0;
    rates.changes = changed > 0 ? static_cast<double>(changes) / changed : 0.0;
    return rates;
}

// Parent and children hold references on each other: the remove operations
// take the tree apart, and then the root's last holder lets it go.
void takeApart(VQCmnRef<ServerRoot> root) {
    root->removeAllAdditionalElements(1);
    root->removeAllLeaves(1);
    root->removeAllBranches(1);
}

struct Line {
    int clients;
    Situation situation;
    Rates rates;
};

void printLines(const std::vector<Line> &lines) {
    double one = 0;
    for (const Line &line : lines) {
        if (line.clients == 1) {
            one = line.rates.lookups;
        }
        std::printf("  %d client%s, %s: %.0f lookups per second (%.2fx one client)", line.clients,
                    line.clients > 1 ? "s" : "", situationText(line.situation), line.rates.lookups,
                    one > 0 ? line.rates.lookups / one : 0.0);
        if (line.situation == Situation::Changing) {
            std::printf("; the writer meanwhile: %.0f changes per second; longest: a lookup %.0f "
                        "us, a change %.0f us",
                        line.rates.changes, line.rates.longestLookup * 1e6,
                        line.rates.longestChange * 1e6);
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char **argv) {
    long tags = kDefaultTags;
    double seconds = kDefaultSeconds;
    double pace = 0;
    const char *folderArgument = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
            return usage(argv[0], true);
        }
        if (std::strcmp(argument, "--tags") == 0 || std::strcmp(argument, "--seconds") == 0 ||
            std::strcmp(argument, "--changes") == 0) {
            if (i + 1 >= argc) {
                return refuse(argv[0], "a value is missing after", argument);
            }
            if (argument[2] == 'c') {
                if ((pace = static_cast<double>(tagCount(argv[++i]))) == 0) {
                    return refuse(argv[0], "--changes wants a number from 1 to 100000000, not",
                                  argv[i]);
                }
                continue;
            }
            const char *value = argv[++i];
            const bool tagsGiven = argument[2] == 't';
            if (tagsGiven ? (tags = tagCount(value)) == 0 : (seconds = secondsOf(value)) == 0) {
                return refuse(argv[0],
                              tagsGiven ? "--tags wants a number from 1 to 100000000, not"
                                        : "--seconds wants a time from 0.01 to 3600, not",
                              value);
            }
        } else if (argument[0] == '-') {
            return refuse(argv[0], "unknown option", argument);
        } else if (folderArgument || argument[0] == 0) {
            return refuse(argv[0], "unexpected argument", argument);
        } else {
            folderArgument = argument;
        }
    }
    const Layout layout(tags);
    // A line per reference is kept for spaces of a size whose lines the trace
    // files hold.
    const bool traced = tags <= kMostTracedTags;
    const std::filesystem::path folder =
        folderArgument ? folderArgument : "/tmp/vqcmn_address_space";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "address_space: cannot use '%s' as the trace folder: %s\n",
                     folder.c_str(), error ? error.message().c_str() : "not a folder");
        return 1;
    }
    VQCmnTrace *trace = getVQCmnTrace();
    if (!trace) {
        std::fprintf(stderr, "address_space: the library's trace is not there\n");
        return 1;
    }
    const std::string file1 = (folder / "address_space_1.log").string();
    const std::string file2 = (folder / "address_space_2.log").string();

    // Masks by level: Error, Warning, Info, Debug. The object log (GroupOLG)
    // is on all the time; the object lines (GroupREF) for parts of the run.
    const unsigned long all = 0xFFFFFFFF;
    const unsigned long objectLines = traced ? static_cast<unsigned long>(vqcmn::GroupREF) : 0ul;
    const unsigned long objectLog = static_cast<unsigned long>(vqcmn::GroupOLG);
    trace->setLevels(all, all, objectLines, objectLog);
    if (!trace->setFile(file1.c_str(), file2.c_str(), kTraceFileLimit, 2)) {
        std::fprintf(stderr, "address_space: cannot write the trace files in '%s'\n",
                     folder.c_str());
        trace->setLevels(all, all, 0, 0);
        return 1;
    }

    // 1. Build, with a "create" line for every element.
    Counts counts;
    const double heapBefore = heapInUse();
    VQCmnRef root(new ServerRoot(), VQCmnAdopt);
    auto clock = Clock::now();
    bool built = root && build(root.get(), layout, counts);
    double buildSeconds = secondsSince(clock);
    const double heapPerTag = (heapInUse() - heapBefore) / static_cast<double>(tags);
    const long builtElements = counts.built;

    std::string example;
    if (VQCmnRef tag(built ? root->findLeaf("Area1.Tag0042", 1) : nullptr, VQCmnAdopt); tag) {
        example = tag->getFullName().view();
    }

    // 2. A short burst of browsing and changes with every reference count
    // traced; then, with the object lines off, the measured lines.
    std::vector<Line> lines;
    Rates writerAlone;
    if (built) {
        trace->setLevels(all, all, objectLines, objectLines | objectLog);
        measure(root.get(), layout, counts, kBurstClients, Situation::Changing, 0.02, pace);
        trace->setLevels(all, all, 0, objectLog);
        for (Situation situation : {Situation::Quiet, Situation::OneFolder,
                                    Situation::WithoutReferences, Situation::Changing}) {
            for (int clients : kClientCounts) {
                lines.push_back(
                    {clients, situation,
                     measure(root.get(), layout, counts, clients, situation, seconds, pace)});
            }
        }
        writerAlone = measure(root.get(), layout, counts, 0, Situation::Changing, seconds, pace);
    }

    // 3. Take it apart, with a "free" line for every element.
    trace->setLevels(all, all, objectLines, objectLog);
    if (root) {
        takeApart(std::move(root));
    }
    long logged = liveObjects(trace);
    trace->setLevels(all, all, 0, 0);
    trace->setFile(nullptr, nullptr, 0, 0);

    std::printf("address space: %ld elements built in %.2f s (%d areas, %ld tags, %d devices, "
                "%ld properties), %.0f bytes of heap per tag\n",
                builtElements, buildSeconds, layout.areas, tags, kDevices, counts.properties,
                heapPerTag);
    if (traced) {
        std::printf("trace: object lines (group REF) on while the space is built, in a first "
                    "burst of lookups and changes, and while it is taken apart\n");
    } else {
        std::printf("trace: object lines off, as for every space of more than %ld tags (a line "
                    "per reference would fill the trace files); the object log stays on\n",
                    kMostTracedTags);
    }
    std::printf("full name of Area1.Tag0042: %s\n", example.c_str());
    std::printf("lookups by path, %.2f s per line, on %d usable cores:\n", seconds, usableCores());
    printLines(lines);
    std::printf("  the writer alone: %.0f changes per second", writerAlone.changes);
    if (pace > 0) {
        std::printf(" (held to at most %.0f)", pace);
    }
    std::printf("\n");
    std::printf("  longest single wait: a lookup %.0f us, a change %.0f us (changing tree)\n",
                counts.longestLookup * 1e6, counts.longestChange * 1e6);
    std::printf("  why: lookups share the lists' locks and write no common line but the found "
                "tag's reference count (see \"without references\"); more clients than the %d "
                "usable cores take turns\n",
                usableCores());
    std::printf("lookups by path: %ld, %ld found; the others were looked up while the writer "
                "had renamed or removed them (%ld renames and back, %ld removals and adds)\n",
                counts.lookups, counts.found, counts.renamed, counts.removed);
    for (const std::string &file : {file1, file2}) {
        std::uintmax_t size = std::filesystem::file_size(file, error);
        std::printf("trace file %s: %ju bytes\n", file.c_str(), error ? std::uintmax_t{0} : size);
    }
    std::printf("object log: %ld objects alive after the tree was taken apart\n", logged);
    const long alive = liveElements.load();
    std::printf("elements alive after the tree was taken apart: %ld\n", alive);
    if (!built) {
        std::fprintf(stderr, "address_space: building the address space failed\n");
        return 1;
    }
    return alive == 0 && logged == 0 ? 0 : 1;
}
