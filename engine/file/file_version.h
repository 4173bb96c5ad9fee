// The one rule for the fields a versioned file gained over time: a file
// holds a field when its version is at least the first version that wrote
// it. Each such field names that first version in a constant (kSince...,
// or the older kVersion... names, which mean the same), and every read and
// write of the field asks versionHolds, never `>` or `>=` of its own, so
// no field is read one version early or late.
#pragma once

#include <cstdint>

namespace qel {

constexpr bool versionHolds(std::uint32_t version, std::uint32_t firstVersion) {
    return version >= firstVersion;
}

}  // namespace qel
