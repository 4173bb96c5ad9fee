/*
 * Tests LinkList, an intrusive doubly linked node in which a head node holds no object and every
 * other node points at one. A fixture builds two small lists, and a table of cases applies one
 * insert or remove, then compares both lists, walked by contents(), with the expected order and
 * each node's isLinked(). insert places a node right after the one it is called on, unlinking it
 * first from any list, so the same call moves nodes within a list and between lists. Other tests
 * cover iteration, unlinking on delete, the pooled game instances and a seeded random run checked
 * against a vector model.
 */
#include "game/world/common/link_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/memory_allocator.h"

namespace {

using Node = LinkList<int>;

// The objects of the list headed by head, walking forward, checking on the way
// that every back link matches and the head starts the list.
std::vector<int> contents(const Node& head) {
    std::vector<int> out;
    EXPECT_EQ(head.prev, nullptr);
    const Node* prev = &head;
    // prev trails n by one, so each node's back link is compared with the node actually before it;
    // the head's own prev must be null.
    for (const Node* n = head.next; n; prev = n, n = n->next) {
        EXPECT_EQ(n->prev, prev) << "back link of " << *n->obj;
        out.push_back(*n->obj);
        // No list here exceeds 24 nodes, so more than 1000 means a forward link loops, and the
        // walk stops instead of running forever.
        if (out.size() > 1000) {
            ADD_FAILURE() << "cycle";
            break;
        }
    }
    return out;
}

struct Fixture {
    // values is declared before nodes, so the nodes take addresses of ints that already exist.
    std::array<int, 6> values{0, 1, 2, 3, 4, 5};
    Node headA, headB;
    std::array<Node, 6> nodes{Node(&values[0]), Node(&values[1]), Node(&values[2]),
                              Node(&values[3]), Node(&values[4]), Node(&values[5])};
    Fixture() {
        // A: 0 1 2    B: 3 4    node 5 in no list.
        headA.insert(&nodes[0])->insert(&nodes[1])->insert(&nodes[2]);
        headB.insert(&nodes[3])->insert(&nodes[4]);
    }
};

TEST(LinkList, InsertAndRemoveInEveryPosition) {
    struct Case {
        const char* name;
        void (*op)(Fixture&);
        std::vector<int> a, b;
    };
    const Case cases[] = {
        {"start", [](Fixture&) {}, {0, 1, 2}, {3, 4}},
        {"remove first", [](Fixture& f) { f.nodes[0].remove(); }, {1, 2}, {3, 4}},
        {"remove middle", [](Fixture& f) { f.nodes[1].remove(); }, {0, 2}, {3, 4}},
        {"remove last", [](Fixture& f) { f.nodes[2].remove(); }, {0, 1}, {3, 4}},
        {"remove twice",
         [](Fixture& f) { f.nodes[1].remove(), f.nodes[1].remove(); },
         {0, 2},
         {3, 4}},
        {"remove a node in no list", [](Fixture& f) { f.nodes[5].remove(); }, {0, 1, 2}, {3, 4}},
        {"remove the only element",
         [](Fixture& f) { f.nodes[3].remove(), f.nodes[4].remove(); },
         {0, 1, 2},
         {}},
        {"insert a free node at the front",
         [](Fixture& f) { f.headA.insert(&f.nodes[5]); },
         {5, 0, 1, 2},
         {3, 4}},
        {"insert a free node in the middle",
         [](Fixture& f) { f.nodes[0].insert(&f.nodes[5]); },
         {0, 5, 1, 2},
         {3, 4}},
        {"insert after the last makes a new end",
         [](Fixture& f) { f.nodes[2].insert(&f.nodes[5]); },
         {0, 1, 2, 5},
         {3, 4}},
        {"move to the front of its own list",
         [](Fixture& f) { f.headA.insert(&f.nodes[2]); },
         {2, 0, 1},
         {3, 4}},
        {"move to the end of its own list",
         [](Fixture& f) { f.nodes[2].insert(&f.nodes[0]); },
         {1, 2, 0},
         {3, 4}},
        {"insert where it already is",
         [](Fixture& f) { f.nodes[0].insert(&f.nodes[1]); },
         {0, 1, 2},
         {3, 4}},
        {"move from another list's middle",
         [](Fixture& f) { f.headB.insert(&f.nodes[1]); },
         {0, 2},
         {1, 3, 4}},
        {"move another list's only element",
         [](Fixture& f) { f.nodes[4].remove(), f.nodes[2].insert(&f.nodes[3]); },
         {0, 1, 2, 3},
         {}},
        {"insert null is ignored",
         [](Fixture& f) { f.nodes[1].insert(nullptr); },
         {0, 1, 2},
         {3, 4}},
        {"insert self is ignored",
         [](Fixture& f) { f.nodes[1].insert(&f.nodes[1]); },
         {0, 1, 2},
         {3, 4}},
    };
    // Each case runs on a fresh fixture, so one case's moves never leak into the next; removing an
    // unlinked node, null and self inserts must all leave the lists as they were.
    for (const Case& c : cases) {
        Fixture f;
        c.op(f);
        EXPECT_EQ(contents(f.headA), c.a) << c.name;
        EXPECT_EQ(contents(f.headB), c.b) << c.name;
        for (const Node& n : f.nodes) {
            // A node counts as listed when its value appears in either expected list; a removed or
            // never-inserted node must report isLinked() false.
            const bool listed = std::count(c.a.begin(), c.a.end(), *n.obj) +
                                    std::count(c.b.begin(), c.b.end(), *n.obj) >
                                0;
            EXPECT_EQ(n.isLinked(), listed) << c.name << ": node " << *n.obj;
        }
    }
}

TEST(LinkList, IterationYieldsTheObjectsAfterTheHead) {
    Fixture f;
    std::vector<int> seen;
    // Range-for yields the object pointers of the nodes after the head, never the head's own null
    // object.
    for (int* v : f.headA) seen.push_back(*v);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    Node empty;
    // A lone head has no next node, so begin equals end.
    EXPECT_EQ(empty.begin(), empty.end());
    EXPECT_EQ(empty.obj, nullptr) << "a head holds no object";
}

TEST(LinkList, DestroyingALinkedNodeUnlinksIt) {
    Node head;
    int v[3] = {7, 8, 9};
    Node* pooled[3];
    // Each node goes in at the front, so inserting 2, 1, 0 in that order leaves 7, 8, 9.
    for (int i = 2; i >= 0; --i) {
        pooled[i] = new Node(&v[i]);
        ASSERT_NE(pooled[i], nullptr);
        head.insert(pooled[i]);
    }
    // Deleting the middle node must relink its neighbours, so the walk sees 7 then 9 with matching
    // back links.
    delete pooled[1];
    EXPECT_EQ(contents(head), (std::vector<int>{7, 9}));
    delete pooled[0];
    delete pooled[2];
    // Once every node is deleted the head is empty again, without remove ever being called.
    EXPECT_EQ(head.next, nullptr);
}

TEST(LinkList, BothGameInstancesShareTheNodeBehaviourAndPool) {
    // The pool of one instance is in the world's class-records table.
    // The element types are only declared here: the node never needs them.
    auto* a = new LinkList<ObjectBase>();
    auto* b = new LinkList<ObjectItem>();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Two instances of the template with different element types must come from the same
    // allocator.
    EXPECT_EQ(qel::MemoryAllocatorBase::ownerOf(a), qel::MemoryAllocatorBase::ownerOf(b));
    LinkList<ObjectItem> head;
    head.insert(b);
    EXPECT_EQ(head.next, b);
    delete b;
    // Deleting b while it is linked after a stack head leaves that head empty.
    EXPECT_EQ(head.next, nullptr);
    delete a;
}

// Random inserts and removals over three lists, checked after every step
// against a plain model of the lists' contents.
TEST(LinkList, RandomChurnKeepsEveryListSound) {
    // The fixed seed below makes every run repeat the same 5000 steps, so a failing step number
    // can be replayed.
    constexpr int kNodes = 24;
    constexpr int kLists = 3;
    std::array<int, kNodes> values;
    std::array<Node, kNodes> nodes;
    for (int i = 0; i < kNodes; ++i) {
        values[i] = i;
        // Nodes here are default-built and given their objects afterward, unlike the fixture's.
        nodes[i].obj = &values[i];
    }
    std::array<Node, kLists> heads;
    std::array<std::vector<int>, kLists> model;

    // Removes id from whichever model list holds it; ids are unique, so at most one erase finds
    // anything.
    auto unmodel = [&](int id) {
        for (auto& l : model) l.erase(std::remove(l.begin(), l.end(), id), l.end());
    };
    // Returns the index of the model list holding id, or -1 when it is in none.
    auto listOf = [&](int id) {
        for (int l = 0; l < kLists; ++l) {
            if (std::count(model[l].begin(), model[l].end(), id)) return l;
        }
        return -1;
    };

    std::mt19937 rng(12345);
    for (int step = 0; step < 5000; ++step) {
        const int id = static_cast<int>(rng() % kNodes);
        // Choice 0 removes (a quarter of steps), 1 inserts at the front of a head (a quarter), and
        // 2 or 3 insert after an anchor (half).
        const int choice = static_cast<int>(rng() % 4);
        if (choice == 0) {
            nodes[id].remove();
            unmodel(id);
        } else if (choice == 1) {
            const int l = static_cast<int>(rng() % kLists);
            heads[l].insert(&nodes[id]);
            unmodel(id);
            model[l].insert(model[l].begin(), id);
        } else {
            // After another element that sits in a list.
            const int anchor = static_cast<int>(rng() % kNodes);
            const int l = listOf(anchor);
            // An anchor in no list has nothing to insert after, and LinkList ignores a node
            // inserted after itself, so both cases skip the step, checks included.
            if (l < 0 || anchor == id) continue;
            nodes[anchor].insert(&nodes[id]);
            // The model erases id before inserting, matching insert's unlink-then-link; anchor is
            // still found since anchor differs from id.
            unmodel(id);
            auto& list = model[l];
            list.insert(std::find(list.begin(), list.end(), anchor) + 1, id);
        }
        for (int l = 0; l < kLists; ++l) {
            // ASSERT stops the test at the first mismatch instead of repeating it for every
            // remaining step.
            ASSERT_EQ(contents(heads[l]), model[l]) << "step " << step << " list " << l;
        }
        for (int n = 0; n < kNodes; ++n) {
            ASSERT_EQ(nodes[n].isLinked(), listOf(n) >= 0) << "step " << step << " node " << n;
        }
    }
}

}  // namespace
