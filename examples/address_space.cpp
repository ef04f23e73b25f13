// SPDX-License-Identifier: Apache-2.0
// address_space: the address space of an OPC server, built, browsed from
// several threads while it changes, and taken apart again.
//
//   address_space [--tags N] [folder]
//
// The trace goes to two alternating files in `folder` (default
// /tmp/vqcmn_address_space), with the object lines of group REF on for a part
// of the run. At the end the program prints what it built and found, the
// build time, the heap per tag, the lookup rates of 1, 2, 4 and 8 clients on
// a quiet tree and of several clients while the tree changes, the trace
// files, and how many elements are left alive: none may be.
//
// --tags N builds N tags (default 12,000) in at least four areas of up to
// 100,000 tags each. The object lines and the object log are kept for spaces
// of up to 20,000 tags: the log is a plain list that every object leaves by
// a walk. The elements count themselves for every size.

// This program names the library's values by their namespace (vqcmn::Root,
// vqcmn::GroupREF), so that names such as Lock or Info stay free for its own.
#define VQCMN_NO_GLOBAL_ENUMERATORS
#include <vqcmn/element.h>
#include <vqcmn/ref.h>
#include <vqcmn/trace.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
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
constexpr int kBrowsers = 4;
constexpr int kLookupsPerBrowser = 60000;
constexpr int kQuietClients[] = {1, 2, 4, 8};
constexpr double kQuietSeconds = 0.5;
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
          VQCmnElementListBranchAdditional(0x2040, 0x4000) {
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
// grow with them (0x1000), properties in a short list.
class Area : public VQCmnElement,
             public VQCmnElementNameString,
             public VQCmnElementListLeafBranchAdditional {
public:
    explicit Area(const char *areaName)
        : VQCmnElement(vqcmn::Branch),
          VQCmnElementListLeafBranchAdditional(0x3040, 0x3040, 0x4000) {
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

long liveObjects(VQCmnTrace *trace) {
    trace->objectLog.lock();
    long count = static_cast<long>(trace->objectLog.getCount());
    trace->objectLog.unlock();
    return count;
}

// Asked for (--help): to standard output, success; otherwise an error.
int usage(const char *program, bool asked) {
    std::fprintf(asked ? stdout : stderr,
                 "usage: %s [--tags N] [folder]\n"
                 "  --tags N: tags of the space (default %ld), in at least %d areas of up to %ld\n"
                 "  folder: where the two trace files go (default /tmp/vqcmn_address_space)\n",
                 program, kDefaultTags, kLeastAreas, kMostTagsPerArea);
    return asked ? 0 : 2;
}

// A whole positive number of at most 100 million, or 0.
long tagCount(const char *text) {
    char *end = nullptr;
    long value = std::strtol(text, &end, 10);
    return *text && *end == 0 && value > 0 && value <= 100000000 ? value : 0;
}

// The heap in use, the blocks of their own (large chain tables) included.
double heapInUse() {
    struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

struct Counts {
    long built = 0;
    long found = 0;
    long lookups = 0;
    long renamed = 0;
    long removed = 0;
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

bool build(ServerRoot *root, const Layout &layout, Counts &counts) {
    bool ok = plant(root, new Property("Vendor site"), &VQCmnElement::addAdditionalElement, counts);
    for (int a = 0; a < layout.areas && ok; ++a) {
        VQCmnRef area(new Area(areaName(a).c_str()), VQCmnAdopt);
        if (!area || root->addBranch(area.get()) != 1) {
            return false;
        }
        ++counts.built;
        ok = plant(area.get(), new Property("Description"), &VQCmnElement::addAdditionalElement,
                   counts);
        for (int t = 0; t < layout.tagsIn(a) && ok; ++t) {
            VQCmnRef tag(new Tag(tagName(t).c_str()), VQCmnAdopt);
            ok = tag && area->addLeaf(tag.get()) == 1;
            if (ok && t % 10 == 0) {
                VQCmnListConfig config(0x4314);
                tag->createAdditionalList(&config);
                ok = plant(tag.get(), new Property("EngineeringUnit"),
                           &VQCmnElement::addAdditionalElement, counts);
            }
            counts.built += ok ? 1 : 0;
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

// Several clients browse by path while the server renames tags [from, to)
// of the last area and removes those of the one before it (nothing changes
// when from == to). Each client makes lookupsPerBrowser lookups, or, when
// seconds is not 0, as many as it can in that time. The changes stop when
// the clients are done. Returns the clients' lookups per second.
double browseWhileChanging(ServerRoot *root, const Layout &layout, Counts &counts, int clients,
                           int lookupsPerBrowser, int from, int to, double seconds = 0) {
    std::atomic<long> found{0};
    std::atomic<long> lookups{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> browsers;
    auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(seconds));
    for (int b = 0; b < clients; ++b) {
        browsers.emplace_back([root, &layout, b, lookupsPerBrowser, seconds, deadline, &found,
                               &lookups] {
            unsigned seed = 12345u + static_cast<unsigned>(b);
            int i = 0;
            for (; seconds > 0 || i < lookupsPerBrowser; ++i) {
                if (seconds > 0 && i % 64 == 0 && std::chrono::steady_clock::now() >= deadline) {
                    break;
                }
                seed = seed * 1103515245u + 12345u;
                int area = static_cast<int>((seed >> 8) % static_cast<unsigned>(layout.areas));
                seed = seed * 1103515245u + 12345u;
                int tag =
                    static_cast<int>((seed >> 4) % static_cast<unsigned>(layout.tagsIn(area)));
                std::string path = areaName(area) + "." + tagName(tag);
                if (VQCmnRef leaf(root->findLeaf(path.c_str(), 1), VQCmnAdopt); leaf) {
                    found.fetch_add(1, std::memory_order_relaxed);
                }
            }
            lookups.fetch_add(i);
        });
    }
    std::thread changer([root, &layout, from, to, &counts, &stop] {
        VQCmnRef renamed(root->findBranch(areaName(layout.areas - 1).c_str(), 0), VQCmnAdopt);
        VQCmnRef shrinking(root->findBranch(areaName(layout.areas - 2).c_str(), 0), VQCmnAdopt);
        for (int t = from; t < to && !stop.load(); ++t) {
            if (VQCmnRef tag(renamed->findLeaf(tagName(t).c_str(), 0), VQCmnAdopt); tag) {
                std::string newName = tagName(t) + "_old";
                counts.renamed += tag->setName(newName.c_str()) == S_OK ? 1 : 0;
            }
            if (VQCmnRef tag(shrinking->findLeaf(tagName(t).c_str(), 0), VQCmnAdopt); tag) {
                // Its properties link to it: they go first, or they would
                // keep it alive outside the tree.
                tag->removeAllAdditionalElements(0);
                counts.removed += shrinking->removeLeaf(tag.get());
            }
        }
    });
    for (std::thread &browser : browsers) {
        browser.join();
    }
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop.store(true);
    changer.join();
    counts.found += found.load();
    counts.lookups += lookups.load();
    return elapsed > 0 ? static_cast<double>(lookups.load()) / elapsed : 0.0;
}

// Parent and children hold references on each other: the remove operations
// take the tree apart, and then the root's last holder lets it go.
void takeApart(VQCmnRef<ServerRoot> root) {
    root->removeAllAdditionalElements(1);
    root->removeAllLeaves(1);
    root->removeAllBranches(1);
}

} // namespace

int main(int argc, char **argv) {
    long tags = kDefaultTags;
    const char *folderArgument = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            return usage(argv[0], true);
        }
        if (std::strcmp(argv[i], "--tags") == 0 && i + 1 < argc) {
            tags = tagCount(argv[++i]);
            if (tags == 0) {
                return usage(argv[0], false);
            }
        } else if (folderArgument || argv[i][0] == 0 || argv[i][0] == '-') {
            return usage(argv[0], false);
        } else {
            folderArgument = argv[i];
        }
    }
    const Layout layout(tags);
    // The object log is a plain list that each object leaves by a walk: it is
    // kept for spaces of a size that it walks quickly.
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
    const unsigned long objectLog = traced ? static_cast<unsigned long>(vqcmn::GroupOLG) : 0ul;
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
    auto clock = std::chrono::steady_clock::now();
    bool built = root && build(root.get(), layout, counts);
    double buildSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - clock).count();
    const double heapPerTag = (heapInUse() - heapBefore) / static_cast<double>(tags);

    std::string example;
    if (VQCmnRef tag(built ? root->findLeaf("Area1.Tag0042", 1) : nullptr, VQCmnAdopt); tag) {
        example = tag->getFullName().view();
    }

    // 2. A short burst of browsing and changes with every reference count
    // traced; then, with the object lines off, 1, 2, 4 and 8 clients on the
    // quiet tree, and the measured run of several clients during changes.
    std::vector<double> quietRates;
    double changingRate = 0;
    const int lastTag = layout.tagsIn(layout.areas - 1);
    const int firstChanged = std::min(50, lastTag);
    if (built) {
        trace->setLevels(all, all, objectLines, objectLines | objectLog);
        browseWhileChanging(root.get(), layout, counts, kBrowsers, 500, 0, firstChanged);
        trace->setLevels(all, all, 0, objectLog);
        for (int clients : kQuietClients) {
            quietRates.push_back(
                browseWhileChanging(root.get(), layout, counts, clients, 0, 0, 0, kQuietSeconds));
        }
        changingRate = browseWhileChanging(root.get(), layout, counts, kBrowsers,
                                           kLookupsPerBrowser, firstChanged, lastTag);
    }

    // 3. Take it apart, with a "free" line for every element.
    trace->setLevels(all, all, objectLines, objectLog);
    if (root) {
        takeApart(std::move(root));
    }
    long logged = traced ? liveObjects(trace) : 0;
    trace->setLevels(all, all, 0, 0);
    trace->setFile(nullptr, nullptr, 0, 0);

    std::printf("address space: %ld elements built in %.2f s (%d areas, %ld tags, %d devices, "
                "properties), %.0f bytes of heap per tag\n",
                counts.built, buildSeconds, layout.areas, tags, kDevices, heapPerTag);
    std::printf("full name of Area1.Tag0042: %s\n", example.c_str());
    std::printf("lookups by path: %ld, %ld found\n", counts.lookups, counts.found);
    for (std::size_t i = 0; i < quietRates.size(); ++i) {
        std::printf("  %d client%s, quiet tree: %.0f lookups per second (%.2fx one client)\n",
                    kQuietClients[i], kQuietClients[i] > 1 ? "s" : "", quietRates[i],
                    quietRates[0] > 0 ? quietRates[i] / quietRates[0] : 0.0);
    }
    std::printf("  %d clients while %ld tags were renamed and %ld removed: %.0f lookups per "
                "second\n",
                kBrowsers, counts.renamed, counts.removed, changingRate);
    for (const std::string &file : {file1, file2}) {
        std::uintmax_t size = std::filesystem::file_size(file, error);
        std::printf("trace file %s: %ju bytes\n", file.c_str(), error ? std::uintmax_t{0} : size);
    }
    if (traced) {
        std::printf("object log: %ld objects alive after the tree was taken apart\n", logged);
    } else {
        std::printf("object log: off for a space of more than %ld tags\n", kMostTracedTags);
    }
    const long alive = liveElements.load();
    std::printf("elements alive after the tree was taken apart: %ld\n", alive);
    if (!built) {
        std::fprintf(stderr, "address_space: building the address space failed\n");
        return 1;
    }
    return alive == 0 && logged == 0 ? 0 : 1;
}
