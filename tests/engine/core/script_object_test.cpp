// Weak references to the objects scripts may reach: null from the moment
// the object is asked to go, whichever way it is deleted, and never set to
// an object that is going.
#include "engine/core/script_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class Thing : public qel::ScriptObject {
public:
    QEL_CLASS(Thing, qel::ScriptObject, qel::Pool::General);
    int value = 7;
};

TEST(WeakRef, EveryReferenceReadsNullOnceTheObjectIsAskedToGo) {
    auto* thing = new Thing();
    // Several references, let go of in an order that unlinks the head, the
    // middle and the tail of the object's list.
    qel::WeakRef<Thing> a(thing);
    auto b = std::make_unique<qel::WeakRef<Thing>>(thing);
    qel::WeakRef<const Thing> c(thing);
    qel::WeakRef<qel::ScriptObject> d(thing);
    qel::WeakRef<Thing> copy = a;
    b.reset();
    c.reset(nullptr);
    EXPECT_EQ(a.get(), thing);
    EXPECT_EQ(copy->value, 7);
    EXPECT_EQ(d.get(), thing);

    EXPECT_FALSE(thing->isGoing());
    EXPECT_FALSE(qel::ScriptObject::isGoingAt(thing));
    thing->letGo();
    EXPECT_TRUE(thing->isGoing());
    EXPECT_TRUE(qel::ScriptObject::isGoingAt(thing));
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(copy.get(), nullptr);
    EXPECT_EQ(d.get(), nullptr);
    EXPECT_FALSE(static_cast<bool>(a));

    // An object that is going is not taken, by reset, construction or copy.
    a.reset(thing);
    qel::WeakRef<Thing> late(thing);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(late.get(), nullptr);
    delete thing;
    EXPECT_FALSE(qel::ScriptObject::isGoingAt(thing));
}

TEST(WeakRef, APlainDeleteAndTheReferencesDestroyedFirstLeaveNothingBehind) {
    std::vector<qel::WeakRef<Thing>> refs;
    auto* thing = new Thing();
    for (int i = 0; i < 40; ++i) refs.emplace_back(thing);  // grows: copies relink
    for (const auto& r : refs) EXPECT_EQ(r.get(), thing);
    refs.erase(refs.begin() + 10, refs.begin() + 20);
    // Deleted without letGo (any delete the program does): the references
    // still read null, and nothing is read from freed memory afterwards.
    delete thing;
    for (const auto& r : refs) EXPECT_EQ(r.get(), nullptr);
    refs.clear();

    // References destroyed before the object: the object's list is empty.
    auto* other = new Thing();
    { const std::vector<qel::WeakRef<Thing>> brief(3, qel::WeakRef<Thing>(other)); }
    other->letGo();
    delete other;
}

TEST(WeakRef, ACopiedObjectStartsWithNoReferencesAndIsNotGoing) {
    Thing original;
    const qel::WeakRef<Thing> ref(&original);
    original.letGo();
    const Thing copy(original);
    EXPECT_FALSE(copy.isGoing());
    const qel::WeakRef<const Thing> toCopy(&copy);
    EXPECT_EQ(toCopy.get(), &copy);
    EXPECT_EQ(ref.get(), nullptr);
}

}  // namespace
