// The links of what a load read into the live world: the object linker's
// ids resolved to objects, then the leashes and equipment slots made whole,
// and the running map view redrawn on the new floor.
//
// A leash and an equipment slot join a character and an item from both
// sides, but the sides are saved and read apart: a floor change keeps one
// side in memory while the other is deleted (which clears the kept side's
// link) and read back later (which links only its own side), and a damaged
// file can name anything.
//
// What it keeps true: after relinking every half link is completed when
// the other side is free and dropped otherwise, and an item sits in one
// slot at most, so no side ever points at a deleted object; a worn item
// then keeps one holder (ObjectItem::keepOneHolder). The matching runs no
// script (the linker's resolving may). Game thread.
#pragma once

class LoadLinks {
public:
    // Relinks what a load read, and shows the new floor in the running map
    // view.
    static void resolve();

private:
    // Completes or drops every half link of a leash or an equipment slot.
    static void match();
};
