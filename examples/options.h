// SPDX-License-Identifier: Apache-2.0
// The command line of the example programs, read before anything else runs:
// --help (or -h) prints the usage on standard output and ends the program
// with 0; an unknown option, or more plain arguments than the program takes,
// is named on standard error with the usage and ends it with 2. After "--"
// every argument is a plain one (a folder called "-x").
#ifndef VQCMN_EXAMPLES_OPTIONS_H
#define VQCMN_EXAMPLES_OPTIONS_H

#include <cstdio>
#include <cstring>

namespace example {

struct CommandLine {
    bool run = true; // false: end the program with exitCode
    int exitCode = 0;
    const char *operand = nullptr; // the plain argument, when one was given
};

// program: the name for messages; usage: the text that --help prints;
// operands: how many plain arguments the program takes (0 or 1).
inline CommandLine readCommandLine(int argc, char **argv, const char *program, const char *usage,
                                   int operands) {
    CommandLine line;
    bool options = true;
    int given = 0;
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        if (options && std::strcmp(argument, "--") == 0) {
            options = false;
        } else if (options &&
                   (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)) {
            std::fputs(usage, stdout);
            line.run = false;
            return line;
        } else if (options && argument[0] == '-' && argument[1] != '\0') {
            std::fprintf(stderr, "%s: unknown option '%s'\n%s", program, argument, usage);
            line.run = false;
            line.exitCode = 2;
            return line;
        } else if (++given > operands) {
            std::fprintf(stderr, "%s: unexpected argument '%s'\n%s", program, argument, usage);
            line.run = false;
            line.exitCode = 2;
            return line;
        } else {
            line.operand = argument;
        }
    }
    return line;
}

} // namespace example

#endif // VQCMN_EXAMPLES_OPTIONS_H
