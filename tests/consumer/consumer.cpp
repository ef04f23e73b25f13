// SPDX-License-Identifier: Apache-2.0
// The smallest useful program of a user of the library: strings and a lock.
// It includes every installed header through the umbrella, so that a header
// that needs something not installed shows here. .ci/consumer.sh builds it
// with strict warnings as errors (-Wold-style-cast among them), which the
// library's headers, as system headers of the package, must not trip.
#include <vqcmn/vqcmn.h>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {

int failures = 0;

void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "consumer: %s failed\n", what);
        ++failures;
    }
}

} // namespace

int main() {
    VQCmnString name("Channel1");
    name += ".Device";
    VQCmnString path;
    path.format("%s.Tag%d", static_cast<const char *>(name), 7);
    check(std::strcmp(path, "Channel1.Device.Tag7") == 0, "VQCmnString::format");
    check(path.getLength() == 20, "VQCmnString::getLength");
    path.makeUpper(0);
    check(VQCmnString::areEqual(path, "CHANNEL1.DEVICE.TAG7") != 0, "VQCmnString::makeUpper");

    // Two threads count under one recursive lock.
    VQCmnSync lock;
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 10000; ++i) {
            lock.lock();
            lock.lock(); // recursive
            ++counter;
            lock.unlock();
            lock.unlock();
        }
    };
    std::thread other(work);
    work();
    other.join();
    check(counter == 20000, "VQCmnSync");
    check(lock.unlock() == 0, "VQCmnSync::unlock without the lock");

    // The version at compile time and at run time.
    check(VQCMN_VERSION ==
              VQCMN_VERSION_MAJOR * 10000 + VQCMN_VERSION_MINOR * 100 + VQCMN_VERSION_PATCH,
          "VQCMN_VERSION");
    check(std::strcmp(VQCmnVersion(), VQCMN_VERSION_STRING) == 0, "VQCmnVersion");
    HRESULT result = S_OK;
    check(SUCCEEDED(result) && FAILED(E_FAIL), "S_OK and E_FAIL");

    if (failures == 0)
        std::puts("consumer: ok");
    return failures == 0 ? 0 : 1;
}
