// SPDX-License-Identifier: Apache-2.0
// Strings and locks from several threads.
//
// Four workers build tag names as a server would (format, append, replace,
// case change), count them in a table guarded by one VQCmnSync, and keep a
// per-tag hit count under the shared object lock of each tag's record. At the
// end the program checks that no update was lost, prints a short summary and
// compares a few texts.
#include <vqcmn/frame.h>
#include <vqcmn/string.h>
#include <vqcmn/sync.h>

#include "options.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

const char kUsage[] = "usage: strings_and_locks [--help]\n"
                      "Four threads build tag names and count them under locks.\n";

constexpr int kWorkers = 4;
constexpr int kTagsPerWorker = 5000;
constexpr int kRecords = 16;

struct TagRecord {
    long hits = 0;
};

struct Totals {
    VQCmnSync lock;
    long names = 0;
    unsigned long bytes = 0;
    VQCmnString longest;
};

void work(int worker, Totals &totals, TagRecord *records) {
    VQCmnString name;
    for (int i = 0; i < kTagsPerWorker; ++i) {
        name.format("plant%d.line%02d", worker, i % 100);
        name += ".";
        name += "motor_speed";
        name.replace("_", ".");
        name.makeUpper(name.getLength() - 5);

        // The record's address picks one of the pool's 128 shared locks.
        TagRecord &record = records[i % kRecords];
        auto *key = reinterpret_cast<VQCmnObject *>(&record);
        VQCmnObjectLock::lock(key);
        ++record.hits;
        VQCmnObjectLock::unlock(key);

        // A standard guard takes the recursive lock for the block.
        std::lock_guard<VQCmnSync> guard(totals.lock);
        ++totals.names;
        totals.bytes += name.getLength();
        if (name.getLength() > totals.longest.getLength()) {
            totals.longest = name;
        }
    }
}

// Strings compare by their text, with literals, std::string and
// std::string_view on either side, and are made from either.
bool compareTexts() {
    const std::string configured = "plant2.line41.motor.SPEED";
    VQCmnString built;
    built.format("plant%d.line%02d.motor.SPEED", 2, 41);
    std::string_view area = built.view().substr(0, built.view().find('.'));
    VQCmnString areaName = area;
    bool same = built == configured && areaName == "plant2" && built != "plant2.line41";
    bool ordered = VQCmnString("plant10") < VQCmnString("plant2") && areaName < built;
    std::printf("%s is the configured tag: %s; area %s\n", static_cast<const char *>(built),
                same ? "yes" : "no", static_cast<const char *>(areaName));
    return same && ordered;
}

} // namespace

int main(int argc, char **argv) {
    if (auto line = example::readCommandLine(argc, argv, "strings_and_locks", kUsage, 0);
        !line.run) {
        return line.exitCode;
    }
    Totals totals;
    std::vector<TagRecord> records(kRecords);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back(work, w, std::ref(totals), records.data());
    }
    for (std::thread &worker : workers) {
        worker.join();
    }

    long hits = 0;
    for (const TagRecord &record : records) {
        hits += record.hits;
    }
    const long expected = long{kWorkers} * kTagsPerWorker;
    VQCmnString summary;
    summary.format("%d threads built %ld tag names (%lu bytes); record hits %ld of %ld; longest %s",
                   kWorkers, totals.names, totals.bytes, hits, expected,
                   static_cast<const char *>(totals.longest));
    std::puts(summary);
    const bool ok = totals.names == expected && hits == expected;
    std::puts(ok ? "no update lost" : "UPDATES LOST");
    const bool compared = compareTexts();
    return ok && compared ? 0 : 1;
}
