// Strings and locks from several threads.
//
// Four workers build tag names as a server would (format, append, replace,
// case change), count them in a table guarded by one VQCmnSync, and keep a
// per-tag hit count under the shared object lock of each tag's record. At the
// end the program checks that no update was lost and prints a short summary.
#include <vqcmn/frame.h>
#include <vqcmn/string.h>
#include <vqcmn/sync.h>

#include <cstdio>
#include <thread>
#include <vector>

namespace {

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

        totals.lock.lock();
        ++totals.names;
        totals.bytes += name.getLength();
        if (name.getLength() > totals.longest.getLength()) {
            totals.longest = name;
        }
        totals.lock.unlock();
    }
}

} // namespace

int main() {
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
    return ok ? 0 : 1;
}
