// SPDX-License-Identifier: Apache-2.0
// The per-thread states at a thread's end and across fork: a thread whose
// thread-locals ended (a pthread key destructor, an atexit handler after
// exit()) reads, renames and takes locks shared soundly, sharing no state
// with another thread and reusing no freed spare block; a fork child renames
// a name and takes a lock exclusively although a thread of the parent was
// reading them at the moment of the fork. Each case runs in a child process
// with a 10 s watchdog, as a fault may hang or crash.
#include <vqcmn/elementname.h>
#include <vqcmn/sync.h>

#include "sync/thread_state.h"
#include "watched_child.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace {

using namespace std::chrono_literals;
using vqcmn::testing::inAChild;

class Name : public VQCmnElementNameString {
public:
    using VQCmnElementNameString::setElementName;
};

// Runs lastMoments on a new thread after its C++ thread-locals ended: in a
// pthread key destructor, which runs after them. before runs first, on the
// same thread, while it is alive.
void runAfterThreadLocals(const std::function<void()> &before,
                          const std::function<void()> &lastMoments) {
    static const std::function<void()> *pending = nullptr;
    pthread_key_t key;
    ASSERT_EQ(pthread_key_create(&key, [](void *) { (*pending)(); }), 0);
    pending = &lastMoments;
    std::thread([&] {
        before();
        pthread_setspecific(key, &key);
    }).join();
    pthread_key_delete(key);
}

constexpr std::size_t kLongName = 1 << 20;

// Whether text is kLongName times one letter.
bool isWhole(const VQCmnString &text) {
    const std::string_view data = text.view();
    if (data.size() != kLongName) {
        return false;
    }
    for (std::size_t i = 1; i < kLongName; ++i) {
        if (data[i] != data[0]) {
            return false;
        }
    }
    return true;
}

// A thread that renames name between two long texts until stopped, by
// assignment, which frees each replaced block at once.
class Renamer {
public:
    explicit Renamer(Name &name)
        : thread([this, &name] {
              Name texts[2];
              texts[0].setElementName(std::string(kLongName, 'a').c_str());
              texts[1].setElementName(std::string(kLongName, 'b').c_str());
              for (int i = 0; !stop; ++i) {
                  name = texts[i & 1];
              }
          }) {}
    ~Renamer() {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

// A thread past its thread-locals copies a long name while a third thread
// renames it and another thread, started then, copies a second name: every
// copy is whole. (Had the two readers one slot, the other's announcements
// would hide the first's from the renames.)
int readPastTheThreadLocals() {
    Name name;
    name.setElementName(std::string(kLongName, 'a').c_str());
    Name second;
    second.setElementName(std::string(kLongName, 's').c_str());
    std::atomic<int> torn{0};
    std::atomic<bool> ended{false};
    std::atomic<bool> done{false};
    Renamer renamer(name);
    std::thread other([&] {
        while (!ended) {
            std::this_thread::yield();
        }
        while (!done) {
            torn += !isWhole(second.getName());
        }
    });
    runAfterThreadLocals([&] { torn += !isWhole(name.getName()); },
                         [&] {
                             ended = true;
                             // For a second; at least 10 copies where each is
                             // slow (sanitizers).
                             const auto until = std::chrono::steady_clock::now() + 1s;
                             for (int i = 0; i < 10 || std::chrono::steady_clock::now() < until;
                                  ++i) {
                                 torn += !isWhole(name.getName());
                             }
                             done = true;
                         });
    other.join();
    return torn.load() == 0 ? 0 : 1;
}

TEST(ThreadEnd, ReadsAfterTheThreadLocalsEndedShareNoSlot) {
    EXPECT_EQ(inAChild(readPastTheThreadLocals), 0);
}

// How many thread states are taken.
int takenStates() {
    int taken = 0;
    vqcmn::sync::forEachThreadState(
        [&taken](vqcmn::sync::ThreadState &state) { taken += state.taken.load() ? 1 : 0; });
    return taken;
}

// A thread whose first use of the library comes after its thread-locals
// ended still gives its state back when it ends.
TEST(ThreadEnd, AFirstUseAfterTheThreadLocalsEndedGivesTheStateBack) {
    EXPECT_EQ(inAChild([] {
                  Name name;
                  name.setElementName("a name");
                  const int before = takenStates();
                  int read = 0;
                  for (int i = 0; i < 3; ++i) {
                      runAfterThreadLocals([] {}, [&] { read += name.getName() == "a name"; });
                  }
                  return read == 3 && takenStates() == before ? 0 : 1;
              }),
              0);
}

// A rename past the thread-locals must not store the name in the spare
// block that their end freed: here a block the thread allocated since, in
// the freed block's place.
void renameWithoutTheFreedSpare(Name &name, int &result) {
    constexpr std::size_t kSize = 1000;
    char *mine = static_cast<char *>(std::malloc(kSize));
    std::memset(mine, 'Z', kSize);
    const std::string text(kSize - 1, 'c');
    const int renamed = name.setElementName(text.c_str());
    bool untouched = true;
    for (std::size_t i = 0; i < kSize; ++i) {
        untouched = untouched && mine[i] == 'Z';
    }
    result = renamed == 1 && untouched && name.getName() == text ? 0 : 1;
    std::free(mine);
}

// Two renames while alive leave a spare block of the size renamed to last.
void renameTwice(Name &name) {
    name.setElementName(std::string(999, 'a').c_str());
    name.setElementName(std::string(999, 'b').c_str());
}

TEST(ThreadEnd, RenameAfterTheThreadLocalsEndedUsesNoFreedBlock) {
    EXPECT_EQ(inAChild([] {
                  Name name;
                  int result = 2;
                  runAfterThreadLocals([&] { renameTwice(name); },
                                       [&] { renameWithoutTheFreedSpare(name, result); });
                  return result;
              }),
              0);
}

Name *exitName = nullptr;

TEST(ThreadEnd, RenameInAnAtexitHandlerUsesNoFreedBlock) {
    EXPECT_EQ(inAChild([] {
                  exitName = new Name;
                  renameTwice(*exitName);
                  std::atexit([] {
                      int result = 2;
                      renameWithoutTheFreedSpare(*exitName, result);
                      ::_exit(result);
                  });
                  std::exit(3);
                  return 3;
              }),
              0);
}

// A thread past its thread-locals that gives back a shared hold it does not
// have changes nothing, also when another thread now uses the state it had;
// its own shared takes work and exclude writers.
TEST(ThreadEnd, SharedHoldsAfterTheThreadLocalsEnded) {
    EXPECT_EQ(inAChild([] {
                  VQCmnSync sync;
                  std::atomic<bool> ended{false};
                  std::atomic<bool> reading{false};
                  std::atomic<bool> release{false};
                  std::atomic<bool> writerIn{false};
                  int bad = 0;
                  std::thread reader([&] {
                      while (!ended) {
                          std::this_thread::yield();
                      }
                      sync.lockShared();
                      reading = true;
                      while (!release) {
                          std::this_thread::sleep_for(1ms);
                      }
                      bad += writerIn ? 1 : 0;
                      sync.unlockShared();
                  });
                  runAfterThreadLocals([&] { bad += sync.lockShared() + sync.unlockShared() != 2; },
                                       [&] {
                                           ended = true;
                                           while (!reading) {
                                               std::this_thread::yield();
                                           }
                                           bad += sync.unlockShared() != 0;
                                       });
                  std::thread writer([&] {
                      sync.lock();
                      writerIn = true;
                      sync.unlock();
                  });
                  std::this_thread::sleep_for(100ms);
                  release = true;
                  reader.join();
                  writer.join();
                  runAfterThreadLocals([] {},
                                       [&] {
                                           bad += sync.lockShared() != 1;
                                           bad += sync.unlock() != 0;
                                           bad += sync.unlockShared() != 1;
                                           bad += sync.unlockShared() != 0;
                                       });
                  return bad == 0 ? 0 : 1;
              }),
              0);
}

// A thread of the parent copies a long name, or holds a lock shared, at the
// moment of the fork: the child renames the name and takes the lock
// exclusively all the same.
TEST(ForkChild, RenamesAndLocksWhatADeadThreadWasReading) {
    Name name;
    name.setElementName(std::string(kLongName, 'a').c_str());
    VQCmnSync sync;
    std::atomic<bool> stop{false};
    std::atomic<long> copies{0};
    std::thread copier([&] {
        while (!stop) {
            name.getName();
            ++copies;
        }
    });
    std::thread reader([&] {
        while (!stop) {
            sync.lockShared();
            std::this_thread::sleep_for(50us);
            sync.unlockShared();
        }
    });
    while (copies < 3) {
        std::this_thread::yield();
    }
    int failed = 0;
    for (int fork = 0; fork < 20; ++fork) {
        failed += inAChild([&] {
                      if (name.setElementName("renamed") != 1 || sync.lock() != 1) {
                          return 1;
                      }
                      return sync.unlock() == 1 && name.getName() == "renamed" ? 0 : 1;
                  }) != 0;
    }
    stop = true;
    copier.join();
    reader.join();
    EXPECT_EQ(failed, 0);
}

} // namespace
