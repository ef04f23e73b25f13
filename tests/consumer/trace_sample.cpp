// SPDX-License-Identifier: Apache-2.0
// Writes a trace file of known content for the log viewer check of
// .ci/lnav_check.sh: the five header lines, then lines of three groups and a
// user group without a handler (whose code is three blanks), from the main
// thread and one other, by four object identifiers, one of them with blanks
// in it. The counts by group, thread and object are what the check expects.
#include <vqcmn/frame.h>
#include <vqcmn/trace.h>

#include <cstdio>
#include <thread>

int main(int argc, char **argv) {
    VQCmnTrace *trace = getOPCTrace();
    if (argc != 2 || trace == nullptr) {
        std::fputs("usage: trace_sample FILE (needs the trace service)\n", stderr);
        return 2;
    }
    trace->setLevels(GroupOPC, GroupREF, GroupAll, GroupSRV);
    if (!trace->setFile(argv[1], nullptr, 0, 2)) {
        std::fprintf(stderr, "trace_sample: cannot open %s\n", argv[1]);
        return 1;
    }
    // Main thread: 4 REF warnings, 2 OPC errors, 2 lines of the first user group.
    for (int i = 0; i < 4; ++i)
        trace->writeLine(Warning, GroupREF, "[ELM|tag 1|]", "addRef %d", i + 2);
    for (int i = 0; i < 2; ++i)
        trace->writeLine(Error, GroupOPC, "server object", "write failed %d", i);
    for (int i = 0; i < 2; ++i)
        trace->writeLine(Info, GroupUser1, "user", "user line %d", i);
    // Another thread: 3 OPC infos and one SRV debug line.
    std::thread other([trace] {
        for (int i = 0; i < 3; ++i)
            trace->writeLine(Info, GroupOPC, "server object", "read %d", i);
        trace->writeLine(Debug, GroupSRV, "[ELM|tag 1|]", "%s", "");
    });
    other.join();
    // Closed here, so that the process end adds nothing to the file.
    trace->setFile(nullptr, nullptr, 0, 2);
    return 0;
}
