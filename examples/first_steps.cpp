// SPDX-License-Identifier: Apache-2.0
// A first program: a root, a folder, a tag with a value, a find by path and
// a trace line.
//
//   first_steps
#include <vqcmn/vqcmn.h>

#include "options.h"

#include <cstdio>

namespace {

const char kUsage[] = "usage: first_steps [--help]\n"
                      "Builds a root, a folder and a tag, finds the tag by its path and\n"
                      "writes a trace line about it to standard error.\n";

// A tag: a leaf, named by text, that holds its value.
class Tag : public VQCmnElement, public VQCmnElementNameString {
public:
    explicit Tag(const char *tagName) : VQCmnElement(Leaf) { setElementName(tagName); }

    VQCmnVariant value;
};

// A folder: a branch that files its leaves and branches in maps by name.
class Folder : public VQCmnElement,
               public VQCmnElementNameString,
               public VQCmnElementListLeafBranch {
public:
    explicit Folder(const char *folderName, unsigned long kind = Branch)
        : VQCmnElement(kind), VQCmnElementListLeafBranch(Map | ObjectTextKey, Map | ObjectTextKey) {
        setElementName(folderName);
    }
};

// The root: a folder that makes '.' the delimiter of paths. Its answer
// waits for nothing: a descendant may ask while the root's last release, on
// another thread, waits for the answer (vqcmn/element.h).
class Server : public Folder {
public:
    Server() : Folder("Server", Root | Branch) {}
    char getTreeDelimiter(const char **delimiters, const char **badCharacters) override {
        if (delimiters) {
            *delimiters = ".";
        }
        if (badCharacters) {
            *badCharacters = "";
        }
        return '.';
    }
};

} // namespace

int main(int argc, char **argv) {
    if (auto line = example::readCommandLine(argc, argv, "first_steps", kUsage, 0); !line.run) {
        return line.exitCode;
    }
    VQCmnRef<Server> root(new Server, VQCmnAdopt);
    VQCmnRef<Folder> plant(new Folder("Plant"), VQCmnAdopt);
    VQCmnRef<Tag> tag(new Tag("Temperature"), VQCmnAdopt);
    tag->value = 21.5;
    bool built = root->addBranch(plant.get()) && plant->addLeaf(tag.get());

    // The find hands out a reference; the holder gives it back.
    VQCmnRef<Tag> found = root->findLeaf<Tag>("Plant.Temperature");
    VQCmnString text;
    std::printf("Plant.Temperature = %s\n", found ? found->value.toString(&text) : "not found");

    // A line of the application's own group at level Info, switched on first;
    // it goes to the debugger output, here standard error.
    VQCmnSetDebugOutputToStderr(1);
    VQCmnTrace *trace = getVQCmnTrace();
    trace->setLevels(GroupAll, GroupAll, GroupUser1, 0);
    trace->writeLine(Info, GroupUser1, "[APP|first|]", "found %s", found ? "the tag" : "nothing");

    // Parent and children hold references on each other: take the tree apart.
    root->removeAllChildren(1);
    return built && found && found->value == VQCmnVariant(21.5) ? 0 : 1;
}
