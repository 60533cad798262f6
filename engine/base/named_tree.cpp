#include "engine/base/named_tree.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "engine/base/errors.h"
#include "engine/base/sjis.h"

// Indexed by byte value, but HasSpecialChar tests it only for single-byte characters, so a trail
// byte of a double-byte character with the same value never counts.
uint8_t g_PathSpecialChars[256];

namespace {

constexpr int kWorkSize = 8192;       // base (< 256) + "/" + a 4095-byte script text fits
constexpr int kMaxComponents = 1024;  // a 1023-byte output holds at most this many

// Copies at most 255 bytes of a missing component's name for its report.
void ReportMissingGroup(const char* name, size_t length) {
    char shown[256];
    // Clamped to 255 bytes so that, with the terminator, the name fits `shown`.
    size_t n = SjisClampLength(name, length, 255);
    std::memcpy(shown, name, n);
    shown[n] = 0;
    ReportErrorAtLine(kErrGroupNotFound, 1, shown);
}

// Walks the '/'-terminated components of `path` from `root`. On success returns the innermost
// group and sets *last to the text after the last separator.
NamedNode* WalkGroups(const char* path, NamedNode* root, const char** last) {
    NamedNode* group = root;
    const char* start = path;
    const char* p = path;
    // Steps by SjisCharLength so that a '/' byte inside a double-byte character is never taken as
    // a separator. For "a/b/c" it looks up group "a" under root, then "b" under it, and returns
    // "b" with *last at "c"; a path ending in '/' leaves *last empty.
    while (*p) {
        if (*p == '/') {
            uint32_t length = static_cast<uint32_t>(p - start);
            // Matches groups only, because the hash carries the group bit, so a leaf cannot stand
            // in the middle of a path.
            NamedNode* child = FindGroupChildByName(group, start, length);
            if (!child) {
                ReportMissingGroup(start, length);
                return nullptr;
            }
            group = child;
            start = ++p;
            continue;
        }
        p += SjisCharLength(p);
    }
    *last = start;
    return group;
}

bool HasSpecialChar(const char* path) {
    for (const char* p = path; *p;) {
        size_t n = SjisCharLength(p);
        if (n == 1 && g_PathSpecialChars[static_cast<uint8_t>(*p)]) return true;
        p += n;
    }
    return false;
}

void ReportTooLong(const char* text) {
    char shown[256];
    size_t n = SjisClampLength(text, std::strlen(text), 255);
    std::memcpy(shown, text, n);
    shown[n] = 0;
    ReportErrorAtLine(kErrPathTooLong, 1, shown);
}

}  // namespace

uint32_t NameHash(const char* name, uint32_t length, bool group) {
    // Masking bit 31 frees it for the group flag: a group and a leaf with the same name never
    // share a hash, while their low 31 bits stay equal.
    uint32_t h = static_cast<uint32_t>(adler32(0, reinterpret_cast<const Bytef*>(name), length)) & 0x7FFFFFFFu;
    return group ? h | kGroupHashBit : h;
}

namespace {

// (a.sortKey, a.linkOrder) < (b.sortKey, b.linkOrder): a comes before b among siblings.
bool LinkedBefore(const NamedNode* a, const NamedNode* b) {
    return a->sortKey < b->sortKey || (a->sortKey == b->sortKey && a->linkOrder < b->linkOrder);
}

// `node` was just linked under `parent`: a walk's index now holds the child before its own when
// the new one went below it.
void WalksSeeLink(NamedNode* parent, const NamedNode* node) {
    // A child linked below `at` raises its index by one, so `at` steps back one sibling to keep
    // the index. Example: children A(1) B(2) C(3) with the walk at C (index 3); linking X(0) gives
    // X A B C, and index 3 is now B. Past the last child, each new child brings the last position
    // one nearer, and at zero the index reaches the last child.
    for (ChildWalk* w = parent->walks; w; w = w->outer) {
        if (w->at) {
            if (LinkedBefore(node, w->at)) w->at = w->at->prevSibling;
        } else if (w->pastLast && --w->pastLast == 0) {
            w->at = parent->lastChild;
        }
    }
}

// `node` is about to be unlinked from `parent`: a walk's index then holds the child after its
// own when the leaving one is its own or lies below it.
void WalksSeeUnlink(NamedNode* parent, const NamedNode* node) {
    // Unlinking `at` or a child below it shifts the children above down by one, so the index now
    // holds the one after `at`, and a child already visited is met again. If `at` was the last
    // child, the walk falls one place past the end. A finished walk (NULL `at`, zero pastLast) is
    // left alone.
    for (ChildWalk* w = parent->walks; w; w = w->outer) {
        if (w->at) {
            if (node != w->at && !LinkedBefore(node, w->at)) continue;
            w->at = w->at->nextSibling;
            if (!w->at) w->pastLast = 1;
        } else if (w->pastLast) {
            ++w->pastLast;
        }
    }
}

}  // namespace

// For a parent with no children, `at` is NULL and pastLast is 0, so the first NextChild already
// returns NULL.
void BeginChildWalk(ChildWalk* walk, NamedNode* parent) {
    walk->parent = parent;
    walk->at = parent->lastChild;
    walk->pastLast = 0;
    walk->outer = parent->walks;
    parent->walks = walk;
}

NamedNode* NextChild(ChildWalk* walk) {
    // Past the last child nothing runs, so the index can drop to the last child at once.
    if (walk->pastLast) {
        walk->pastLast = 0;
        walk->at = walk->parent->lastChild;
    }
    NamedNode* child = walk->at;
    // Leaving the first child sets `at` to NULL with pastLast 0, which marks the walk as over.
    if (child) walk->at = child->prevSibling;
    return child;
}

// Restores only the head of the parent's list, which is why walks on one parent must end in
// reverse order of beginning.
void EndChildWalk(ChildWalk* walk) { walk->parent->walks = walk->outer; }

void InsertChildSorted(NamedNode* parent, NamedNode* node, int64_t key) {
    node->sortKey = key;
    node->parent = parent;
    // Each insertion takes a fresh number, so a node inserted again comes after siblings that have
    // the same key.
    node->linkOrder = ++parent->linksMade;
    // Equal keys keep insertion order: the new node goes after the last one with key <= its own.
    NamedNode* after = parent->lastChild;
    while (after && after->sortKey > key) after = after->prevSibling;
    node->prevSibling = after;
    if (after) {
        node->nextSibling = after->nextSibling;
        after->nextSibling = node;
    } else {
        node->nextSibling = parent->firstChild;
        parent->firstChild = node;
    }
    if (node->nextSibling) node->nextSibling->prevSibling = node;
    else parent->lastChild = node;
    parent->childCount++;
    // Runs after linking, because WalksSeeLink reads the parent's updated lastChild and the new
    // order.
    if (parent->walks) WalksSeeLink(parent, node);
}

NamedNode* UnlinkNode(NamedNode* node) {
    if (!node) return nullptr;
    NamedNode* parent = node->parent;
    if (!parent) return nullptr;
    // Must run before the links change, because the walks step to the node's own nextSibling when
    // it is their `at`.
    if (parent->walks) WalksSeeUnlink(parent, node);
    if (node->prevSibling) node->prevSibling->nextSibling = node->nextSibling;
    else parent->firstChild = node->nextSibling;
    if (node->nextSibling) node->nextSibling->prevSibling = node->prevSibling;
    else parent->lastChild = node->prevSibling;
    parent->childCount--;
    // A detached node names no parent or neighbours, so a second unlink (a thread ending itself
    // twice) cannot take the count down again or relink its former neighbours.
    node->parent = node->prevSibling = node->nextSibling = nullptr;
    return parent;
}

NamedNode* GetChildByIndex(NamedNode* parent, int64_t index) {
    NamedNode* child = parent->firstChild;
    // Index 1 is the first (lowest-key) child, and an index of 1 or less gives the first child;
    // past the child count the result is NULL. Example: with A B C, index 3 gives C.
    for (int64_t i = 1; child && i < index; ++i) child = child->nextSibling;
    return child;
}

NamedNode* FindGroupChildByName(NamedNode* parent, const char* name, uint32_t length) {
    uint32_t hash = NameHash(name, length, true);
    for (NamedNode* c = parent->firstChild; c; c = c->nextSibling) {
        // The name is a slice of a longer path and need not end with NUL, so length and memcmp
        // decide, not strcmp.
        if (c->nameHash == hash && c->nameLength == length && std::memcmp(c->name, name, length) == 0)
            return c;
    }
    return nullptr;
}

NamedNode* ResolveGroupPath(const char* path, NamedNode* root) {
    const char* last;
    return WalkGroups(path, root, &last);
}

NamedNode* FindNodeByPath(NamedNode* root, const char* path, int32_t mode) {
    const char* last;
    NamedNode* group = WalkGroups(path, root, &last);
    if (!group) return nullptr;
    uint32_t length = static_cast<uint32_t>(std::strlen(last));
    uint32_t hash = NameHash(last, length, false);
    for (NamedNode* c = group->firstChild; c; c = c->nextSibling) {
        bool match;
        // Mode 0 matches leaves only, mode 1 groups only, and any other mode either kind, by
        // comparing the hashes with bit 31 masked off.
        if (mode == 0) match = c->nameHash == hash;
        else if (mode == 1) match = c->nameHash == (hash | kGroupHashBit);
        else match = (c->nameHash & 0x7FFFFFFFu) == hash;
        if (match && std::strcmp(c->name, last) == 0) return c;
    }
    return nullptr;
}

int32_t SetNodePriority(NamedNode* node, int64_t key) {
    // Root or detached nodes are left as they are and give 0. Reinsertion takes a new linkOrder,
    // so among equal keys the node moves to the end.
    if (!node || !node->parent) return 0;
    NamedNode* parent = UnlinkNode(node);
    InsertChildSorted(parent, node, key);
    return 1;
}

// Returns 0, or 1 when the result ended in '/' (that slash is dropped), or -1 after an error
// report. Paths with no '.', ':' or '/' are only joined to the base.
int32_t NormalizeEnginePath(char* output, const char* path, const char* base, uint8_t allowSpaces) {
    size_t baseLength = std::strlen(base);
    size_t pathLength = std::strlen(path);

    if (!HasSpecialChar(path)) {
        size_t total = baseLength ? baseLength + 1 + pathLength : pathLength;
        if (total >= static_cast<size_t>(kEnginePathSize)) {
            ReportTooLong(path);
            return -1;
        }
        char* o = output;
        if (baseLength) {
            std::memcpy(o, base, baseLength);
            o += baseLength;
            *o++ = '/';
        }
        std::memcpy(o, path, pathLength + 1);
        return 0;
    }

    char work[kWorkSize];
    size_t w = 0;
    // A leading ':' ignores the base and starts from the root; a plain leading '/' is dropped, and
    // the path stays relative to the base.
    if (path[0] == ':') {
        const char* rest = path + 1;
        if (*rest == '/') ++rest;
        w = std::strlen(rest);
        if (w >= kWorkSize) {
            ReportTooLong(path);
            return -1;
        }
        std::memcpy(work, rest, w + 1);
    } else {
        const char* rest = path[0] == '/' ? path + 1 : path;
        size_t restLength = std::strlen(rest);
        if (baseLength + 1 + restLength >= kWorkSize) {
            ReportTooLong(path);
            return -1;
        }
        std::memcpy(work, base, baseLength);
        w = baseLength;
        if (baseLength) work[w++] = '/';
        std::memcpy(work + w, rest, restLength + 1);
        w += restLength;
    }
    if (w == 0) return 0;

    // Start offsets of the components written so far, so that "../" can take the last one back
    // without scanning backwards through double-byte characters.
    uint16_t starts[kMaxComponents];
    int componentCount = 0;
    size_t o = 0;
    const char* p = work;
    while (*p) {
        while (*p == '/') {
            // Keeps one byte free for the terminator.
            if (o + 1 >= static_cast<size_t>(kEnginePathSize)) {
                ReportTooLong(work);
                return -1;
            }
            output[o++] = *p++;
        }
        if (!*p) break;
        const char* start = p;
        while (*p && *p != '/') {
            if (*p == ' ' && !allowSpaces) {
                ReportErrorAtLine(kErrSpaceInPath, 1, work);
                return -1;
            }
            p += SjisCharLength(p);
        }
        if (*p == '/') ++p;
        size_t length = static_cast<size_t>(p - start);
        // Only "../" and "./" with their slash count, so a final ".." or "." stays as a plain
        // component. "../" takes output back to the previous component's start and stops at the
        // root. Example: base "x/y" with "../z" gives "x/z"; ":/a/../b/" gives "b" and returns 1.
        if (length >= 3 && start[0] == '.' && start[1] == '.' && start[2] == '/') {
            o = componentCount ? starts[--componentCount] : 0;
            continue;
        }
        if (length == 2 && start[0] == '.' && start[1] == '/') continue;
        if (o + length >= static_cast<size_t>(kEnginePathSize) || componentCount == kMaxComponents) {
            ReportTooLong(work);
            return -1;
        }
        // Fits in 16 bits because o stays below kEnginePathSize.
        starts[componentCount++] = static_cast<uint16_t>(o);
        std::memcpy(output + o, start, length);
        o += length;
    }
    output[o] = 0;
    if (o > 0 && output[o - 1] == '/') {
        output[o - 1] = 0;
        return 1;
    }
    return 0;
}

int32_t EndsWith(const char* text, const char* suffix) {
    size_t t = std::strlen(text), s = std::strlen(suffix);
    if (t < s) return 0;
    const char* a = text + t - s;
    for (size_t i = 0; i < s; ++i) {
        // Folds only ASCII letters and compares byte by byte; an empty suffix always matches.
        char x = a[i], y = suffix[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return 0;
    }
    return 1;
}

void AsciiLowerInPlace(char* text) {
    for (char* p = text; *p;) {
        // Skips the trail byte of a double-byte character so that it is never lowered. A lead byte
        // just before the terminator advances by one, so the loop stops on the NUL.
        if (IsSjisLeadByte(static_cast<uint8_t>(*p))) {
            p += p[1] ? 2 : 1;
            continue;
        }
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
        ++p;
    }
}

NamedNode* CreateNamedNode(const char* name, uint32_t length, bool group) {
    // calloc leaves links, counts, payload and walks zero. On failure both pointers are freed, and
    // freeing the one that is NULL does nothing.
    auto* node = static_cast<NamedNode*>(std::calloc(1, sizeof(NamedNode)));
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!node || !copy) {
        std::free(node);
        std::free(copy);
        ReportErrorAtLineNoArgs(kErrOutOfMemory, 1);
        return nullptr;
    }
    std::memcpy(copy, name, length);
    copy[length] = 0;
    node->name = copy;
    node->nameLength = length;
    node->nameHash = NameHash(copy, length, group);
    node->isGroup = group ? 1 : 0;
    return node;
}

NamedNode* g_LayerRoot;
NamedNode* g_ThreadRoot;
NamedNode* g_SoundRoot;
NamedNode* g_MenuRoot;
char* g_CurrentLayerDir;
char* g_ThreadBasePath;
char* g_SoundBasePath;
char* g_MenuBasePath;
