// The named trees (layers, script threads, sounds, menus) and object paths.
#pragma once

#include <cstdint>

struct NamedNode {
    NamedNode* firstChild;   // lowest sort key
    NamedNode* lastChild;    // highest sort key
    NamedNode* prevSibling;  // neighbour with the lower key
    NamedNode* nextSibling;  // neighbour with the higher key
    NamedNode* parent;       // NULL only for a tree root
    char* name;              // own name (one path component), NUL-terminated Shift-JIS
    uint32_t nameLength;
    uint32_t nameHash;  // low 31 bits: Adler-32 (started at 0) of the name; bit 31: group
    uint32_t childCount;
    int64_t sortKey;
    uint8_t isGroup;
    void* payload;
    // Order of equal keys: each insertion under a parent takes the parent's next number, so
    // (sortKey, linkOrder) orders siblings as their list does.
    uint64_t linkOrder;
    uint64_t linksMade;              // insertions under this node so far
    struct ChildWalk* walks;         // walks over this node's children now running, innermost first
};

// A walk over a parent's children from the last (highest key) to the first that visits what
// counting down an index from the child count would visit, child by child, when children are
// linked or unlinked during it: after a change the walk stays at the same index, so a child that
// moves below it is met again and one that moves above it is not. Linear in the children: the
// place is kept up to date by InsertChildSorted and UnlinkNode instead of being counted again.
// Walks nest (one per level of a recursive walk) and must end in reverse order of beginning.
struct ChildWalk {
    NamedNode* parent;
    NamedNode* at;       // the child at the walk's index; NULL when done or past the last child
    uint32_t pastLast;   // how far the index lies beyond the last child
    ChildWalk* outer;
};
void BeginChildWalk(ChildWalk* walk, NamedNode* parent);
// The child at the walk's index, moving the index down by one; NULL when the walk is over.
NamedNode* NextChild(ChildWalk* walk);
void EndChildWalk(ChildWalk* walk);

constexpr uint32_t kGroupHashBit = 0x80000000u;
constexpr int kEnginePathSize = 1024;  // output buffers of NormalizeEnginePath

// '.', ':' and '/' are set.
extern uint8_t g_PathSpecialChars[256];

uint32_t NameHash(const char* name, uint32_t length, bool group);

void InsertChildSorted(NamedNode* parent, NamedNode* node, int64_t key);
// Takes `node` out of its parent's children and clears its parent and sibling links; returns the
// former parent, NULL for NULL or a node that is not linked.
NamedNode* UnlinkNode(NamedNode* node);
NamedNode* GetChildByIndex(NamedNode* parent, int64_t index);
NamedNode* FindGroupChildByName(NamedNode* parent, const char* name, uint32_t length);
NamedNode* ResolveGroupPath(const char* path, NamedNode* root);
NamedNode* FindNodeByPath(NamedNode* root, const char* path, int32_t mode);
int32_t SetNodePriority(NamedNode* node, int64_t key);
int32_t NormalizeEnginePath(char* output, const char* path, const char* base, uint8_t allowSpaces);
int32_t EndsWith(const char* text, const char* suffix);
void AsciiLowerInPlace(char* text);

// Allocates a zero-filled node named `name` (a heap copy), or NULL after reporting 100010.
NamedNode* CreateNamedNode(const char* name, uint32_t length, bool group);

// The roots of the four trees and the current directory of each, as object paths.
extern NamedNode* g_LayerRoot;
extern NamedNode* g_ThreadRoot;
extern NamedNode* g_SoundRoot;
extern NamedNode* g_MenuRoot;
extern char* g_CurrentLayerDir;
extern char* g_ThreadBasePath;
extern char* g_SoundBasePath;
extern char* g_MenuBasePath;
