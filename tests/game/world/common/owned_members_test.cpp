/*
 * Tests OwnedMembers, which collects a root's owned member pointers as they are constructed and
 * destroys them in reverse order. Member appends "+name" when built and "-name" when destroyed to
 * g_log, so each test compares one string with the expected order. Root follows the game's pattern
 * of initializing each pointer field through owned.add, and its third add can be handed null to
 * make construction fail.
 */
#include "game/world/common/owned_members.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

std::string g_log;

struct Member : qel::Core {
    explicit Member(char name_) : name(name_) { g_log += std::string("+") + name; }
    ~Member() override { g_log += std::string("-") + name; }
    char name;
};

// A root like the game's, whose third member may fail to allocate.
struct Root {
    // failThird_ is declared before owned and the members, so it is already set when c's
    // initializer reads it.
    explicit Root(bool failThird) : failThird_(failThird) {}
    bool failThird_;
    OwnedMembers owned;
    // The field itself is passed along, which is how release can later set it to null, as the
    // release test shows.
    Member* a = owned.add(a, new Member('a'));
    Member* b = owned.add(b, new Member('b'));
    Member* c = owned.add(c, failThird_ ? nullptr : new Member('c'));
};

TEST(OwnedMembers, BuildsInOrderAndDestroysBackwards) {
    g_log.clear();
    {
        Root root(false);
        EXPECT_EQ(g_log, "+a+b+c");
        EXPECT_EQ(root.owned.size(), 3u);
    }
    EXPECT_EQ(g_log, "+a+b+c-c-b-a");
}

TEST(OwnedMembers, AFailedMemberUndoesTheBuild) {
    g_log.clear();
    // The null third member throws std::bad_alloc out of the constructor; a and b, already added,
    // are destroyed newest first.
    EXPECT_THROW(Root root(true), std::bad_alloc);
    EXPECT_EQ(g_log, "+a+b-b-a");
}

TEST(OwnedMembers, EarlyReleaseClearsThePointersOnce) {
    g_log.clear();
    {
        Root root(false);
        // After release, root's destruction finds nothing left, so the log does not change at
        // scope end.
        root.owned.release();
        EXPECT_EQ(root.a, nullptr);
        EXPECT_EQ(root.b, nullptr);
        EXPECT_EQ(root.c, nullptr);
        EXPECT_EQ(g_log, "+a+b+c-c-b-a");
    }
    EXPECT_EQ(g_log, "+a+b+c-c-b-a");
}

}  // namespace
