// address_space: the address space of an OPC server, built, browsed from
// several threads while it changes, and taken apart again.
//
//   address_space [folder]
//
// The trace goes to two alternating files in `folder` (default
// /tmp/vqcmn_address_space), with the object lines of group REF on for a part
// of the run. At the end the program prints what it built and found, the
// lookup rate, the trace files, and what the trace's object log says about
// live objects: nothing may be left alive.

// This program names the library's values by their namespace (vqcmn::Root,
// vqcmn::GroupREF), so that names such as Lock or Info stay free for its own.
#define VQCMN_NO_GLOBAL_ENUMERATORS
#include <vqcmn/element.h>
#include <vqcmn/ref.h>
#include <vqcmn/trace.h>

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

constexpr int kAreas = 4;
constexpr int kTagsPerArea = 3000;
constexpr int kDevices = 200;
constexpr int kBrowsers = 4;
constexpr int kLookupsPerBrowser = 60000;
constexpr unsigned long kTraceFileLimit = 512 * 1024;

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

// An area of the plant: tags and devices in maps filed by name text,
// properties in a short list.
class Area : public VQCmnElement,
             public VQCmnElementNameString,
             public VQCmnElementListLeafBranchAdditional {
public:
    explicit Area(const char *areaName)
        : VQCmnElement(vqcmn::Branch),
          VQCmnElementListLeafBranchAdditional(0x2040, 0x2040, 0x4000) {
        setElementName(areaName);
    }
};

// A process value. Most tags have no properties, so the list for them is
// made only for the tags that get one.
class Tag : public VQCmnElement, public VQCmnElementNameString, public VQCmnElementListAdditional {
public:
    explicit Tag(const char *tagName) : VQCmnElement(vqcmn::Leaf), VQCmnElementListAdditional(0) {
        setElementName(tagName);
    }
};

// A field device, known by its bus address.
class Device : public VQCmnElement, public VQCmnElementNameInt {
public:
    explicit Device(unsigned long address) : VQCmnElement(vqcmn::Leaf) { setElementName(address); }
};

// A property of an element (engineering unit, description).
class Property : public VQCmnElement, public VQCmnElementNameString {
public:
    explicit Property(const char *propertyName) : VQCmnElement(vqcmn::AdditionalElement) {
        setElementName(propertyName);
    }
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
                 "usage: %s [folder]\n  folder: where the two trace files go (default "
                 "/tmp/vqcmn_address_space)\n",
                 program);
    return asked ? 0 : 2;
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

bool build(ServerRoot *root, Counts &counts) {
    bool ok = plant(root, new Property("Vendor site"), &VQCmnElement::addAdditionalElement, counts);
    for (int a = 0; a < kAreas && ok; ++a) {
        VQCmnRef area(new Area(areaName(a).c_str()), VQCmnAdopt);
        if (!area || root->addBranch(area.get()) != 1) {
            return false;
        }
        ++counts.built;
        ok = plant(area.get(), new Property("Description"), &VQCmnElement::addAdditionalElement,
                   counts);
        for (int t = 0; t < kTagsPerArea && ok; ++t) {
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
// of the last area and removes those of the one before it. The changes stop
// when the clients are done. Returns the clients' time in seconds.
double browseWhileChanging(ServerRoot *root, Counts &counts, int clients, int lookupsPerBrowser,
                           int from, int to) {
    std::atomic<long> found{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> browsers;
    auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < clients; ++b) {
        browsers.emplace_back([root, b, lookupsPerBrowser, &found] {
            unsigned seed = 12345u + static_cast<unsigned>(b);
            for (int i = 0; i < lookupsPerBrowser; ++i) {
                seed = seed * 1103515245u + 12345u;
                int area = static_cast<int>((seed >> 8) % kAreas);
                int tag = static_cast<int>((seed >> 12) % kTagsPerArea);
                std::string path = areaName(area) + "." + tagName(tag);
                if (VQCmnRef leaf(root->findLeaf(path.c_str(), 1), VQCmnAdopt); leaf) {
                    found.fetch_add(1, std::memory_order_relaxed);
                }
            }
        });
    }
    std::thread changer([root, from, to, &counts, &stop] {
        VQCmnRef renamed(root->findBranch(areaName(kAreas - 1).c_str(), 0), VQCmnAdopt);
        VQCmnRef shrinking(root->findBranch(areaName(kAreas - 2).c_str(), 0), VQCmnAdopt);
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
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop.store(true);
    changer.join();
    counts.found += found.load();
    counts.lookups += static_cast<long>(clients) * lookupsPerBrowser;
    return seconds;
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
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        return usage(argv[0], true);
    }
    if (argc > 2 || (argc == 2 && (argv[1][0] == 0 || argv[1][0] == '-'))) {
        return usage(argv[0], false);
    }
    const std::filesystem::path folder = argc == 2 ? argv[1] : "/tmp/vqcmn_address_space";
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
    trace->setLevels(all, all, vqcmn::GroupREF, vqcmn::GroupOLG);
    if (!trace->setFile(file1.c_str(), file2.c_str(), kTraceFileLimit, 2)) {
        std::fprintf(stderr, "address_space: cannot write the trace files in '%s'\n",
                     folder.c_str());
        trace->setLevels(all, all, 0, 0);
        return 1;
    }

    // 1. Build, with a "create" line for every element.
    Counts counts;
    VQCmnRef root(new ServerRoot(), VQCmnAdopt);
    auto clock = std::chrono::steady_clock::now();
    bool built = root && build(root.get(), counts);
    double buildSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - clock).count();

    std::string example;
    if (VQCmnRef tag(built ? root->findLeaf("Area1.Tag0042", 1) : nullptr, VQCmnAdopt); tag) {
        example = tag->getFullName().view();
    }

    // 2. A short burst of browsing and changes with every reference count
    // traced; then, with the object lines off, one client alone for
    // comparison and the measured run of several clients during changes.
    double browseSeconds = 0;
    double quietSeconds = 0;
    if (built) {
        trace->setLevels(all, all, vqcmn::GroupREF, vqcmn::GroupREF | vqcmn::GroupOLG);
        browseWhileChanging(root.get(), counts, kBrowsers, 500, 0, 50);
        trace->setLevels(all, all, 0, vqcmn::GroupOLG);
        quietSeconds = browseWhileChanging(root.get(), counts, 1, kLookupsPerBrowser, 0, 0);
        browseSeconds = browseWhileChanging(root.get(), counts, kBrowsers, kLookupsPerBrowser, 50,
                                            kTagsPerArea);
    }

    // 3. Take it apart, with a "free" line for every element.
    trace->setLevels(all, all, vqcmn::GroupREF, vqcmn::GroupOLG);
    if (root) {
        takeApart(std::move(root));
    }
    long alive = liveObjects(trace);
    trace->setLevels(all, all, 0, 0);
    trace->setFile(nullptr, nullptr, 0, 0);

    std::printf("address space: %ld elements built in %.2f s (%d areas of %d tags, %d devices, "
                "properties)\n",
                counts.built, buildSeconds, kAreas, kTagsPerArea, kDevices);
    std::printf("full name of Area1.Tag0042: %s\n", example.c_str());
    std::printf("lookups by path: %ld, %ld found\n", counts.lookups, counts.found);
    std::printf("  1 client, quiet tree: %.0f lookups per second\n",
                quietSeconds > 0 ? kLookupsPerBrowser / quietSeconds : 0.0);
    std::printf("  %d clients while %ld tags were renamed and %ld removed: %.0f lookups per "
                "second\n",
                kBrowsers, counts.renamed, counts.removed,
                browseSeconds > 0 ? kBrowsers * kLookupsPerBrowser / browseSeconds : 0.0);
    for (const std::string &file : {file1, file2}) {
        std::uintmax_t size = std::filesystem::file_size(file, error);
        std::printf("trace file %s: %ju bytes\n", file.c_str(), error ? std::uintmax_t{0} : size);
    }
    std::printf("object log: %ld objects alive after the tree was taken apart\n", alive);
    if (!built) {
        std::fprintf(stderr, "address_space: building the address space failed\n");
        return 1;
    }
    return alive == 0 ? 0 : 1;
}
