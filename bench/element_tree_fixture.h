// SPDX-License-Identifier: Apache-2.0
// Element classes and the nested-map peer shared by the element benchmarks.
//
// A dotted tree as a server builds it: a root that joins names with '.', and
// branches that keep leaves and branches in maps filed by text, of 17 chains
// (kFixedMaps) or growing with their children (kGrowingMaps). The peer is the
// same tree as nested std::unordered_map, looked up one name at a time.
#ifndef VQCMN_BENCH_ELEMENT_TREE_FIXTURE_H
#define VQCMN_BENCH_ELEMENT_TREE_FIXTURE_H

#include <vqcmn/element.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace elementbench {

constexpr unsigned short kFixedMaps = 0x2040;
constexpr unsigned short kGrowingMaps = 0x3040;

class DottedRoot : public VQCmnElement,
                   public VQCmnElementNameString,
                   public VQCmnElementListLeafBranch {
public:
    explicit DottedRoot(unsigned short maps = kFixedMaps)
        : VQCmnElement(Root | Branch), VQCmnElementListLeafBranch(maps, maps) {
        setElementName("root");
    }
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

class MapBranch : public VQCmnElement,
                  public VQCmnElementNameString,
                  public VQCmnElementListLeafBranch {
public:
    explicit MapBranch(const char *text, unsigned short maps = kFixedMaps)
        : VQCmnElement(Branch), VQCmnElementListLeafBranch(maps, maps) {
        setElementName(text);
    }
};

class TextLeaf : public VQCmnElement, public VQCmnElementNameString {
public:
    explicit TextLeaf(const char *text) : VQCmnElement(Leaf) { setElementName(text); }
};

struct PeerNode {
    std::unordered_map<std::string, std::unique_ptr<PeerNode>> children;
};

// One map lookup per name of the path, the name cut out at each '.'.
inline PeerNode *peerLookup(PeerNode *node, std::string_view path) {
    for (;;) {
        const std::size_t dot = path.find('.');
        auto found = node->children.find(std::string(path.substr(0, dot)));
        if (found == node->children.end()) {
            return nullptr;
        }
        if (dot == std::string_view::npos) {
            return found->second.get();
        }
        node = found->second.get();
        path.remove_prefix(dot + 1);
    }
}

} // namespace elementbench

#endif // VQCMN_BENCH_ELEMENT_TREE_FIXTURE_H
