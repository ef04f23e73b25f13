// Lists and maps: what each kind of list keeps and who owns it.
//
// A list of numbers, a list of texts (copied in, copied out), a map of
// devices filed by name whose lookups hand out references, and one locked
// list that several threads fill through handles of their own. The program
// prints what it found and exits with 1 when something does not add up.
#include <vqcmn/object.h>
#include <vqcmn/typedlist.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <vector>

namespace {

int devicesFreed = 0;

// A field device; the map holds it by reference.
class Device : public VQCmnObject {
public:
    explicit Device(unsigned long busAddress) : VQCmnObject(TypeOTH), address(busAddress) {}

    unsigned long address;

protected:
    // Only the last release gets here.
    ~Device() override { ++devicesFreed; }
};

bool numbers() {
    VQCmnDWORDList scanRates;
    scanRates.create();
    for (unsigned long rate : {100UL, 250UL, 1000UL}) {
        scanRates.add(rate);
    }
    unsigned long sum = 0;
    tagVQCmnListPosition *position = scanRates.getStartPosition();
    while (position) {
        sum += scanRates.getNext(position);
    }
    std::printf("scan rates: %lu entries, sum %lu ms\n", scanRates.getCount(), sum);
    return scanRates.getCount() == 3 && sum == 1350;
}

bool texts() {
    // DataString: the list keeps its own copy, so the caller's buffer may
    // change or go away after add.
    VQCmnStringList units;
    units.create();
    char buffer[16];
    std::strcpy(buffer, "degC");
    units.add(buffer);
    std::strcpy(buffer, "bar");
    units.add(buffer);
    std::strcpy(buffer, "overwritten");

    VQCmnString first = units.getHead();
    bool hasBar = units.findObject("bar") != nullptr;
    std::printf("units: %s first, \"bar\" %s\n", static_cast<const char *>(first),
                hasBar ? "found" : "missing");
    return VQCmnString::areEqual(first, "degC") && hasBar;
}

bool devices() {
    // DataObject in a map with text keys: add takes a reference of the map's
    // own, so the creator's reference can go right away.
    VQCmnList<Device> byName;
    byName.create(Map | KeyText | DataObject);
    const char *names[] = {"pump1", "valve7", "mixer2"};
    for (unsigned long i = 0; i < 3; ++i) {
        auto *device = new Device(1000 + i);
        if (device) {
            byName.add(device, names[i]);
            device->release();
        }
    }

    // findKey hands out a reference of the caller's: release it when done.
    Device *valve = byName.findKey("valve7");
    if (!valve) {
        return false;
    }
    long count = valve->getRefCount();
    std::printf("valve7: bus address %lu, references %ld (map and caller)\n", valve->address,
                count);
    valve->release();

    // Removing the entry drops the map's reference: the last one.
    byName.removeKey("valve7");
    bool gone = byName.findKey("valve7") == nullptr;
    std::printf("after removeKey: %lu devices, %d freed\n", byName.getCount(), devicesFreed);
    return count == 2 && gone && devicesFreed == 1;
}

bool sharedList() {
    // The owner creates a list with its own lock; each thread works through
    // a second handle, which takes the lock at its first operation and keeps
    // it until autoUnlock, so the thread's three adds go in as one batch.
    VQCmnDWORDList events;
    events.create(List | Lock | KeyNone | DataValue);
    std::vector<std::thread> writers;
    for (unsigned long writer = 0; writer < 4; ++writer) {
        writers.emplace_back([&events, writer] {
            for (int batch = 0; batch < 100; ++batch) {
                VQCmnDWORDList handle(&events);
                for (unsigned long i = 0; i < 3; ++i) {
                    handle.add(writer * 1000 + i);
                }
                handle.autoUnlock();
            }
        });
    }
    for (std::thread &writer : writers) {
        writer.join();
    }

    // Each batch is whole: entries come in runs of three from one writer.
    events.lock();
    bool whole = true;
    unsigned long index = 0;
    tagVQCmnListPosition *position = events.getStartPosition();
    while (position) {
        unsigned long value = events.getNext(position);
        whole = whole && value % 1000 == index % 3;
        ++index;
    }
    unsigned long count = events.getCount();
    events.unlock();
    std::printf("shared list: %lu entries from 4 threads, batches %s\n", count,
                whole ? "whole" : "MIXED");
    return count == 1200 && whole;
}

} // namespace

int main() {
    bool ok = numbers();
    ok = texts() && ok;
    // The owner's end destroys the map, and with it the last references.
    ok = devices() && ok;
    std::printf("map destroyed: %d devices freed\n", devicesFreed);
    ok = devicesFreed == 3 && ok;
    ok = sharedList() && ok;
    std::puts(ok ? "lists and maps: all as expected" : "lists and maps: SOMETHING IS WRONG");
    return ok ? 0 : 1;
}
