// SPDX-License-Identifier: Apache-2.0
// Lists and maps: what each kind of list keeps and who owns it.
//
// A list of numbers, a list of texts (copied in, copied out), a map of
// devices filed by name whose lookups hand out references, and one locked
// list that several threads fill through handles of their own. The program
// prints what it found and exits with 1 when something does not add up.
#include <vqcmn/listlock.h>
#include <vqcmn/object.h>
#include <vqcmn/ref.h>
#include <vqcmn/typedlist.h>

#include "options.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <vector>

namespace {

const char kUsage[] = "usage: lists_and_maps [--help]\n"
                      "Lists of numbers and texts, a map of devices and a locked list.\n";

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
    for (unsigned long rate : scanRates) {
        sum += rate;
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
    return first == "degC" && hasBar;
}

bool devices() {
    // DataObject in a map with text keys: add takes a reference of the map's
    // own, so the creator's reference can go right away: the holder adopts
    // it and gives it back at the end of each round.
    VQCmnList<Device> byName;
    byName.create(Map | KeyText | DataObject);
    const char *names[] = {"pump1", "valve7", "mixer2"};
    for (unsigned long i = 0; i < 3; ++i) {
        VQCmnRef device(new Device(1000 + i), VQCmnAdopt);
        if (device) {
            byName.add(device.get(), names[i]);
        }
    }

    // findKey hands out a reference of the caller's: adopted by a holder, it
    // goes back when the holder ends.
    long count = 0;
    {
        VQCmnRef valve(byName.findKey("valve7"), VQCmnAdopt);
        if (!valve) {
            return false;
        }
        count = valve->getRefCount();
        std::printf("valve7: bus address %lu, references %ld (map and caller)\n", valve->address,
                    count);
    }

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
    // A handle that lives on holds each batch with a guard instead, which
    // takes the lock for its scope and gives back the auto-lock as well.
    writers.emplace_back([&events] {
        VQCmnDWORDList handle(&events);
        for (int batch = 0; batch < 100; ++batch) {
            VQCmnListLock hold(handle);
            for (unsigned long i = 0; i < 3; ++i) {
                handle.add(4000 + i);
            }
        }
    });
    for (std::thread &writer : writers) {
        writer.join();
    }

    // Each batch is whole: entries come in runs of three from one writer.
    // The walk takes no lock of its own, so it runs under the guard.
    bool whole = true;
    unsigned long index = 0;
    unsigned long count = 0;
    {
        VQCmnListLock hold(events);
        for (unsigned long value : events) {
            whole = whole && value % 1000 == index % 3;
            ++index;
        }
        count = events.getCount();
    }
    std::printf("shared list: %lu entries from 5 threads, batches %s\n", count,
                whole ? "whole" : "MIXED");
    return count == 1500 && whole;
}

} // namespace

int main(int argc, char **argv) {
    if (auto line = example::readCommandLine(argc, argv, "lists_and_maps", kUsage, 0); !line.run) {
        return line.exitCode;
    }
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
