/*
 * Tests the engine's named tree and its path handling. Each parent keeps its children in a doubly
 * linked list sorted by key, with equal keys kept in insertion order. The tests cover unlinking,
 * priority changes, a child walk that must stay correct while the list changes between visits,
 * lookup of groups and leaves by path, and path normalization against a base folder. The fixture
 * gives each test a fresh empty-named root group and records every node it makes, so TearDown can
 * free them whether they are linked or not. Failures show up as g_QuitRequested and the headless
 * host's error dialogs, which SetUp clears.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/base/headless/headless_host.h"
#include "engine/base/named_tree.h"
#include "engine/base/run_state.h"

namespace {

// Shared setup for the tree and path tests. Nodes made through Make live until TearDown, so a test
// may unlink nodes freely without leaking them.
class NamedTreeTest : public ::testing::Test {
protected:
    // The path cases below rely on '.', ':' and '/' being marked in g_PathSpecialChars. The quit
    // flag, error state and recorded dialogs are cleared so each test's failure checks see only
    // its own reports.
    void SetUp() override {
        g_PathSpecialChars[static_cast<uint8_t>('.')] = 1;
        g_PathSpecialChars[static_cast<uint8_t>(':')] = 1;
        g_PathSpecialChars[static_cast<uint8_t>('/')] = 1;
        g_QuitRequested = 0;
        ResetErrorState();
        DefaultHeadlessHost().errorDialogs.clear();
        // The root is itself a node made by Make, so TearDown frees it with the rest.
        root = Make("", true);
    }
    // The name length is taken from strlen, so an empty name gives length 0. The new node is not
    // linked to any parent.
    NamedNode* Make(const char* name, bool group) {
        NamedNode* n = CreateNamedNode(name, static_cast<uint32_t>(std::strlen(name)), group);
        nodes.push_back(n);
        return n;
    }
    // Insertion goes through InsertChildSorted, so the key alone decides the node's place among
    // its siblings.
    NamedNode* Add(NamedNode* parent, const char* name, bool group, int64_t key) {
        NamedNode* n = Make(name, group);
        InsertChildSorted(parent, n, key);
        return n;
    }
    // Returns the children in forward order by following firstChild and nextSibling until null.
    std::vector<NamedNode*> Children(NamedNode* parent) {
        std::vector<NamedNode*> v;
        for (NamedNode* c = parent->firstChild; c; c = c->nextSibling) v.push_back(c);
        return v;
    }
    struct Normalized {
        std::string out;
        int32_t result;
    };
    // The buffer starts as "untouched", so a case where NormalizeEnginePath writes nothing is
    // visible in the result. The defaults are base "W0" and spaces 0, and with spaces 0 a space is
    // refused.
    Normalized Normalize(const char* path, const char* base = "W0", uint8_t spaces = 0) {
        char out[kEnginePathSize];
        std::strcpy(out, "untouched");
        int32_t r = NormalizeEnginePath(out, path, base, spaces);
        return {out, r};
    }
    // Frees each name and then its node with free. Nodes are not unlinked first, because every
    // node in the list is freed together.
    void TearDown() override {
        for (NamedNode* n : nodes) {
            free(n->name);
            free(n);
        }
    }
    NamedNode* root;
    std::vector<NamedNode*> nodes;
};

// Keys 5, 1, 5 give the order b, a, c: the lower key goes first, and c follows a because it was
// inserted later with the same key.
TEST_F(NamedTreeTest, EqualKeysKeepInsertionOrderAndIndexWalksFromLowest) {
    NamedNode* a = Add(root, "a", false, 5);
    NamedNode* b = Add(root, "b", false, 1);
    NamedNode* c = Add(root, "c", false, 5);
    EXPECT_EQ(Children(root), (std::vector<NamedNode*>{b, a, c}));
    EXPECT_EQ(root->childCount, 3u);
    EXPECT_EQ(root->firstChild, b);
    EXPECT_EQ(root->lastChild, c);
    // Indices count from 1 at the first child, so 3 is c. An index of 0 or below gives the first
    // child, and an index past childCount gives null.
    EXPECT_EQ(GetChildByIndex(root, 3), c);
    EXPECT_EQ(GetChildByIndex(root, 0), b);
    EXPECT_EQ(GetChildByIndex(root, -7), b);
    EXPECT_EQ(GetChildByIndex(root, 4), nullptr);
    // Back links agree with forward links.
    EXPECT_EQ(c->prevSibling, a);
    EXPECT_EQ(a->prevSibling, b);
    EXPECT_EQ(b->prevSibling, nullptr);
}

TEST_F(NamedTreeTest, UnlinkAndPriorityChanges) {
    NamedNode* only = Add(root, "only", false, 3);
    // UnlinkNode returns the former parent. Unlinking the only child leaves the parent with no
    // first child, no last child and a count of 0.
    EXPECT_EQ(UnlinkNode(only), root);
    EXPECT_EQ(root->childCount, 0u);
    EXPECT_EQ(root->firstChild, nullptr);
    EXPECT_EQ(root->lastChild, nullptr);
    // Unlinking null returns null.
    EXPECT_EQ(UnlinkNode(nullptr), nullptr);

    // A detached node names nothing; unlinking it again or changing its priority changes nothing.
    NamedNode* x = Add(root, "x", false, 1);
    NamedNode* y = Add(root, "y", false, 2);
    NamedNode* z = Add(root, "z", false, 3);
    // A node unlinked from the middle has all its links cleared, and its former neighbours x and z
    // are then joined to each other.
    EXPECT_EQ(UnlinkNode(y), root);
    EXPECT_EQ(y->parent, nullptr);
    EXPECT_EQ(y->prevSibling, nullptr);
    EXPECT_EQ(y->nextSibling, nullptr);
    EXPECT_EQ(UnlinkNode(y), nullptr);
    // SetNodePriority on a detached node returns 0 and does not link it back.
    EXPECT_EQ(SetNodePriority(y, 9), 0);
    EXPECT_EQ(Children(root), (std::vector<NamedNode*>{x, z}));
    EXPECT_EQ(root->childCount, 2u);
    EXPECT_EQ(x->nextSibling, z);
    EXPECT_EQ(z->prevSibling, x);
    // x and z are detached so that the next part starts with an empty root. They stay in the
    // fixture's list and are freed in TearDown.
    UnlinkNode(x);
    UnlinkNode(z);

    NamedNode* a = Add(root, "a", false, 1);
    NamedNode* b = Add(root, "b", false, 2);
    NamedNode* c = Add(root, "c", false, 2);
    EXPECT_EQ(SetNodePriority(b, 2), 1);  // re-inserted behind its equal-key sibling
    EXPECT_EQ(Children(root), (std::vector<NamedNode*>{a, c, b}));
    // Priority 0 is below every other key, so b moves to the front, and the call returns 1 because
    // the node has a parent.
    EXPECT_EQ(SetNodePriority(b, 0), 1);
    EXPECT_EQ(Children(root), (std::vector<NamedNode*>{b, a, c}));
    // Both null and a parentless node, the root here, are refused with 0, and the root's children
    // are left as they were.
    EXPECT_EQ(SetNodePriority(nullptr, 1), 0);
    EXPECT_EQ(SetNodePriority(root, 1), 0);
    EXPECT_EQ(root->childCount, 3u);
}

// The same random links, unlinks and priority changes, made between visits on two copies of
// one list: the child walk must visit what counting an index down with GetChildByIndex visits.
TEST_F(NamedTreeTest, ChildWalkVisitsWhatAnIndexCountedDownVisits) {
    // A fixed seed makes all 400 rounds the same on every run.
    std::mt19937 random(14);
    for (int round = 0; round < 400; ++round) {
        // Made with Make rather than Add, so the two parents are unlinked groups that TearDown
        // still frees.
        NamedNode* parents[2] = {Make("", true), Make("", true)};
        std::vector<NamedNode*> copies[2];  // by number; detached ones stay for re-linking
        // Each new node is added with the same key to both parents, so copies[0][i] and
        // copies[1][i] always hold matching nodes.
        auto make = [&](int64_t key) {
            for (int t = 0; t < 2; ++t) copies[t].push_back(Add(parents[t], "n", false, key));
        };
        // Starts with 0 to 6 nodes whose keys are 0 to 3, so equal keys are common.
        const int start = static_cast<int>(random() % 7);
        for (int i = 0; i < start; ++i) make(random() % 4);

        // A change picked once and made on both copies.
        auto change = [&] {
            // Change kinds: 0 adds a node, 1 unlinks, 2 sets a new priority, and 3 links a
            // detached node back.
            const uint32_t what = random() % 4;
            // The node index and key are drawn once, so both copies receive the same change.
            const size_t which = copies[0].empty() ? 0 : random() % copies[0].size();
            const int64_t key = random() % 4;
            // With no nodes yet, any change becomes an add.
            if (what == 0 || copies[0].empty()) {
                make(key);
                return;
            }
            for (int t = 0; t < 2; ++t) {
                NamedNode* n = copies[t][which];
                // Unlinking a node that is already detached, or changing its priority, does
                // nothing. Re-insertion happens only for a node that has no parent.
                if (what == 1) UnlinkNode(n);
                else if (what == 2) SetNodePriority(n, key);
                else if (!n->parent) InsertChildSorted(parents[t], n, key);
            }
        };

        // Both lists hold node numbers rather than pointers, because the two copies are different
        // nodes.
        std::vector<size_t> byWalk, byIndex;
        // A node's number is its position in its copy's list, which is the same for both copies
        // because nodes are made in step.
        auto number = [&](int t, NamedNode* n) {
            return static_cast<size_t>(std::find(copies[t].begin(), copies[t].end(), n) - copies[t].begin());
        };
        // Visits interleave, so that each change happens while both are at the same step.
        ChildWalk walk;
        // The walk runs on parents[0], while parents[1] is read by index.
        BeginChildWalk(&walk, parents[0]);
        // The index starts at childCount and counts down to 1, which visits from the last child
        // back to the first. The walk must visit in that same order.
        int64_t index = parents[1]->childCount;
        bool walking = true;
        // Rounds continue until both sides have finished, and changes go on being made after one
        // side has run out.
        while (walking || index >= 1) {
            if (walking) {
                // NextChild returns null once the walk has nothing left to visit.
                if (NamedNode* c = NextChild(&walk)) byWalk.push_back(number(0, c));
                else walking = false;
            }
            // The index walk meets nothing past the last child; the walk skips those at once.
            for (; index >= 1; --index) {
                // Unlinks can leave the index past the current count, where GetChildByIndex gives
                // null. Those indices are passed over until a child is found.
                if (NamedNode* c = GetChildByIndex(parents[1], index)) {
                    byIndex.push_back(number(1, c));
                    // The break skips the loop's own decrement, so it is done here.
                    --index;
                    break;
                }
            }
            // Between 0 and 2 changes are made between visits.
            for (uint32_t k = random() % 3; k > 0; --k) change();
        }
        EndChildWalk(&walk);
        EXPECT_EQ(byWalk, byIndex) << "round " << round;
        // After EndChildWalk, the parent must have no walk left registered.
        EXPECT_EQ(parents[0]->walks, nullptr);
        // Every node is detached before the next round. The nodes and both parents are still freed
        // in TearDown.
        for (int t = 0; t < 2; ++t)
            for (NamedNode* n : copies[t]) UnlinkNode(n);
    }
}

TEST_F(NamedTreeTest, GroupAndLeafOfOneNameAreToldApart) {
    // A group and a leaf share the name "x". The leaf has the lower key, so it comes first.
    NamedNode* g = Add(root, "x", true, 2);
    NamedNode* l = Add(root, "x", false, 1);
    // The last argument picks the kind of node: 0 finds only the leaf, 1 only the group, and 2
    // whichever comes first in key order.
    EXPECT_EQ(FindNodeByPath(root, "x", 0), l);
    EXPECT_EQ(FindNodeByPath(root, "x", 1), g);
    EXPECT_EQ(FindNodeByPath(root, "x", 2), l);  // first in key order
    EXPECT_EQ(FindGroupChildByName(root, "x", 1), g);
    // The two hashes differ only in the top bit, which is set for the group. This keeps a group
    // and a leaf of one name apart.
    EXPECT_NE(g->nameHash, l->nameHash);
    EXPECT_EQ(g->nameHash & 0x7FFFFFFFu, l->nameHash);
}

TEST_F(NamedTreeTest, PathsResolveThroughGroups) {
    NamedNode* w0 = Add(root, "W0", true, 1);
    NamedNode* sub = Add(w0, "sub", true, 1);
    NamedNode* leaf = Add(sub, "pic", false, 1);
    NamedNode* empty = Add(root, "", true, 100);
    EXPECT_EQ(FindNodeByPath(root, "W0/sub/pic", 0), leaf);
    // ResolveGroupPath returns the group that holds the last component. A name with no '/'
    // resolves to the starting group.
    EXPECT_EQ(ResolveGroupPath("W0/sub/pic", root), sub);
    EXPECT_EQ(ResolveGroupPath("pic", root), root);
    EXPECT_EQ(FindNodeByPath(root, "W0/sub", 1), sub);
    // A trailing '/' leaves an empty last component; the empty-named group is found by "/".
    EXPECT_EQ(FindNodeByPath(root, "", 1), empty);
    // Successful lookups raise no quit request.
    EXPECT_EQ(g_QuitRequested.load(), 0);

    // A missing middle component gives null, requests quit and shows exactly one error dialog.
    EXPECT_EQ(FindNodeByPath(root, "W0/nothere/pic", 0), nullptr);
    EXPECT_EQ(g_QuitRequested.load(), 1);
    ASSERT_EQ(DefaultHeadlessHost().errorDialogs.size(), 1u);
}

TEST_F(NamedTreeTest, ShiftJisSecondByteSlashIsNotASeparator) {
    // 0x81 0x2F is one double-byte character by the lead-byte rule.
    const char name[] = "\x81/a";
    // The leaf's name holds a '/' as the second byte of a double-byte character.
    NamedNode* w0 = Add(root, "W0", true, 1);
    NamedNode* leaf = Add(w0, name, false, 1);
    std::string path = std::string("W0/") + name;
    // The '/' after 0x81 is not taken as a separator, so the path has only two components.
    EXPECT_EQ(FindNodeByPath(root, path.c_str(), 0), leaf);
    // Normalization keeps the byte pair whole, and only puts the base and '/' in front of it.
    Normalized n = Normalize((std::string(name) + ".png").c_str());
    EXPECT_EQ(n.out, std::string("W0/") + name + ".png");
}

TEST_F(NamedTreeTest, NormalizeAgainstBase) {
    // Each case gives the input, the expected buffer and the return code. "untouched" means the
    // buffer was never written.
    struct Case {
        const char* path;
        const char* out;
        int32_t result;
    } cases[] = {
        {"a/../b", "W0/b", 0},
        {"x/", "W0/x", 1},
        {":a/b", "a/b", 0},
        {":/a/b", "a/b", 0},
        {"/a", "W0/a", 0},
        {"./a", "W0/a", 0},
        {"..", "W0/..", 0},
        {"../", "", 0},
        {"a.b/c", "W0/a.b/c", 0},
        {"a//b", "W0/a//b", 0},
        {"a//../b", "W0/b", 0},
        {"pic", "W0/pic", 0},
        {"", "W0/", 0},
        {"a b", "W0/a b", 0},
        {":", "untouched", 0},
        {":/", "untouched", 0},
    };
    // Worked examples: "a/../b" loses "a" to the ".." and gains the base, giving "W0/b". Only "x/"
    // returns 1, with its trailing '/' removed. A path starting with ':' skips the base, while ':'
    // or ':/' alone leaves the buffer as it was. A lone ".." is kept as "W0/..", but "../" gives
    // an empty string.
    for (const Case& c : cases) {
        Normalized n = Normalize(c.path);
        EXPECT_EQ(n.out, c.out) << c.path;
        EXPECT_EQ(n.result, c.result) << c.path;
    }
    // With an empty base nothing is put in front of the path, and "/a/" loses both of its slashes.
    EXPECT_EQ(Normalize("pic", "").out, "pic");
    EXPECT_EQ(Normalize("/a/", "").out, "a");
    // None of these cases raises a quit request, not even the ones that return 1 or leave the
    // buffer untouched.
    EXPECT_EQ(g_QuitRequested.load(), 0);
}

TEST_F(NamedTreeTest, SpacesAndOverlongPathsAreRefused) {
    // A space with spaces set to 0 is refused with -1 and a quit request. The flag is then cleared
    // so the next check starts clean.
    EXPECT_EQ(Normalize("a b.png").result, -1);
    EXPECT_EQ(g_QuitRequested.load(), 1);
    g_QuitRequested = 0;
    // With spaces set to 1, the same name is accepted and the base is put in front of it.
    EXPECT_EQ(Normalize("a b.png", "W0", 1).out, "W0/a b.png");

    std::string longPlain(1021, 'p');  // "W0/" + 1021 leaves no room for the NUL
    EXPECT_EQ(Normalize(longPlain.c_str()).result, -1);
    std::string longDotted = std::string(2000, 'q') + ".png";
    // A long name with an extension is refused the same way as a plain long name.
    EXPECT_EQ(Normalize(longDotted.c_str()).result, -1);
    std::string fits = std::string(1019, 'r');  // "W0/" + 1019 + NUL = 1023
    // 3 + 1019 = 1022 characters, which the result keeps in full.
    EXPECT_EQ(Normalize(fits.c_str()).out.size(), 1022u);
    std::string shrinks = std::string(1500, 's') + "/../t.png";  // too long on the way, short after
    // The length is checked before ".." is resolved, so the shorter final path does not save it.
    EXPECT_EQ(Normalize(shrinks.c_str()).result, -1);
}

TEST(PathHelpers, EndsWithAndLowerCase) {
    // The comparison ignores case. A string shorter than the ending, such as "png" against ".png",
    // never matches.
    EXPECT_EQ(EndsWith("pic.PNG", ".png"), 1);
    EXPECT_EQ(EndsWith("png", ".png"), 0);
    EXPECT_EQ(EndsWith("a.bmp", ".png"), 0);
    char text[] = "ABC\x83\x41Z";  // 0x83 0x41 is one character; its 'A' byte stays
    // Only ASCII letters are lowered, and the second byte of a double-byte character is skipped
    // even when it looks like a letter.
    AsciiLowerInPlace(text);
    EXPECT_STREQ(text, "abc\x83\x41z");
}

}  // namespace
