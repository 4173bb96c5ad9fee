/*
 * Holds one int32 figure per status type and defines how figures combine and derive. add merges an
 * incoming figure by its index's rule. The cal functions turn base attributes into derived figures
 * using wrapping 32-bit arithmetic from value_arith and float truncation. serialize covers only as
 * many leading figures as the file's version knows; reading an older file keeps the later figures
 * at their current values.
 */
#include "game/world/status.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/file/file_version.h"
#include "game/world/common/value_types.h"
#include "game/world/common/version_file.h"

using value_arith::divTrunc;
using value_arith::truncToInt32;
using value_arith::wrapAdd;
using value_arith::wrapMul;
using value_arith::wrapSub;

void Status::init() {
    values_.fill(0);
    // The ratio figures start at 100 because they combine by multiplying percentages: from 100,
    // adding 80 gives 80, and adding 50 more gives 40.
    values_[AUTO_HEAL_RATIO] = 100;
    values_[AUTO_MANA_RATIO] = 100;
}

std::size_t Status::checked(std::int32_t index) {
    // Throws instead of clamping, so a bad index reaches the caller as std::out_of_range.
    if (!isIndex(index)) {
        throw std::out_of_range("status index " + std::to_string(index) + " outside 0.." +
                                std::to_string(TYPE_MAX - 1));
    }
    return static_cast<std::size_t>(index);
}

// Touches no block, so any index is fine: the ones with no rule of their
// own (outside the block too) simply add.
std::int32_t Status::CalValueSum(std::int32_t index, std::int32_t held, std::int32_t incoming) {
    switch (index) {
        // These keep whichever value has the larger magnitude, and on a tie the incoming one wins:
        // held -3 and incoming 3 give 3.
        case FLOAT:
        case THROUGH:
        case INVISIBLE:
            // Magnitudes in 64 bits so that INT32_MIN has one.
            return std::llabs(held) > std::llabs(incoming) ? held : incoming;
        case AUTO_HEAL_RATIO:
        case AUTO_MANA_RATIO:
            // Percentages multiply: 150 combined with 50 gives 75.
            return divTrunc(wrapMul(held, incoming), 100);
        default:
            return wrapAdd(held, incoming);
    }
}

void Status::add(std::int32_t index, std::int32_t value) {
    const std::size_t i = checked(index);
    values_[i] = CalValueSum(index, values_[i], value);
}

Status& Status::operator+=(const Status& other) {
    // Each index uses its own rule, so the ratio figures of two blocks multiply rather than add.
    for (std::int32_t i = 0; i < TYPE_MAX; ++i) add(i, other.values_[i]);
    return *this;
}

namespace {

// "trunc float(e)": e formed in double, rounded to float, truncated.
std::int32_t truncFloat(double e) {
    return truncToInt32(static_cast<float>(e));
}

// level / ratio, where an unset ratio (0) contributes nothing rather than
// faulting.
std::int32_t levelTerm(std::int32_t level, std::int32_t ratio) {
    return divTrunc(level, ratio);
}

std::int32_t half(std::int32_t a, std::int32_t b) {
    // The average of two attributes, truncated by divTrunc: half(7, 10) is 8.
    return divTrunc(wrapAdd(a, b), 2);
}

}  // namespace

std::int32_t Status::calMana(std::int32_t a, std::int32_t b, std::int32_t c) const {
    // Base mana plus twice a+b plus c. A figure of 5 with a=3, b=4, c=2 gives 5+14+2 = 21.
    return wrapAdd(wrapAdd(values_[MANA], wrapMul(2, wrapAdd(a, b))), c);
}

std::int32_t Status::calAction() const {
    return wrapAdd(values_[ACTION], 12);
}

std::int32_t Status::calOffense(std::int32_t a, std::int32_t b) const {
    // a=10, b=4 gives 10*(3+9) = 120 on top of the offense figure.
    return wrapAdd(values_[OFFENSE], truncFloat(a * (0.75 * b + 9.0)));
}

std::int32_t Status::calOffenseSub(std::int32_t a, std::int32_t b, std::int32_t c) const {
    return wrapAdd(values_[OFFENSE_SUB], truncFloat(half(a, b) * (0.75 * c + 7.0)));
}

std::int32_t Status::calFire(std::int32_t a, std::int32_t b) const {
    return wrapAdd(values_[FIRE], truncFloat(a * (0.75 * b + 5.0)));
}

std::int32_t Status::calMagic(std::int32_t a, std::int32_t b) const {
    // The factor is the float 0.6 widened to double, not the double 0.6, which can move a product
    // across a whole number before truncation.
    return wrapAdd(values_[MAGIC], truncFloat(a * (static_cast<double>(0.6f) * b + 9.0)));
}

std::int32_t Status::calDefense(std::int32_t a, std::int32_t b, float defenseVitRatio) const {
    // Scales a instead of adding to a stored figure: each point of b above 12 adds
    // defenseVitRatio, so a=20, b=17 and a ratio of 0.1 give 20*1.5 = 30.
    return truncToInt32(a * (1.0 + static_cast<double>(wrapSub(b, 12)) * defenseVitRatio));
}

std::int32_t Status::calHit(std::int32_t a, std::int32_t b, std::int32_t c,
                            std::int32_t levelRatio) const {
    return wrapAdd(wrapAdd(values_[HIT], half(a, b)), levelTerm(c, levelRatio));
}

std::int32_t Status::calHitSub(std::int32_t a, std::int32_t b, std::int32_t c,
                               std::int32_t levelRatio) const {
    // The same sum as calHit on the sub figure, less a fixed 9.
    return wrapSub(wrapAdd(wrapAdd(values_[HIT_SUB], half(a, b)), levelTerm(c, levelRatio)), 9);
}

std::int32_t Status::calHitFire(std::int32_t a, std::int32_t b, std::int32_t c,
                                std::int32_t levelRatio) const {
    return wrapAdd(wrapAdd(values_[HIT_FIRE], half(a, b)), levelTerm(c, levelRatio));
}

std::int32_t Status::calHitMagic(std::int32_t a, std::int32_t b, std::int32_t levelRatio) const {
    return wrapAdd(wrapAdd(values_[HIT_MAGIC], a), levelTerm(b, levelRatio));
}

std::int32_t Status::calAvoid(std::int32_t a, std::int32_t b, std::int32_t c,
                              std::int32_t levelRatio) const {
    // Weighted two to one toward a: a=9, b=6 give (18+6)/3 = 8.
    const std::int32_t agility = divTrunc(wrapAdd(wrapMul(2, a), b), 3);
    return wrapSub(wrapAdd(wrapAdd(values_[AVOID], agility), levelTerm(c, levelRatio)), 6);
}

std::int32_t Status::calResist(std::int32_t a, std::int32_t b, std::int32_t c,
                               std::int32_t levelRatio) const {
    return wrapSub(wrapAdd(wrapAdd(values_[RESIST], half(a, b)), levelTerm(c, levelRatio)), 6);
}

std::int32_t Status::calWeight(std::int32_t a, std::int32_t b, float weightVit, float weightStr,
                               float weightBase) const {
    return wrapAdd(values_[WEIGHT], truncFloat(static_cast<double>(b) * weightVit +
                                               static_cast<double>(a) * weightStr + weightBase));
}

// b is ignored; only a adds to the control figure.
std::int32_t Status::calControl(std::int32_t a, std::int32_t /*b*/) const {
    return wrapAdd(values_[CONTROL], a);
}

std::int32_t Status::savedCount(std::uint32_t version) {
    // The count is a prefix of the figures. Files without luck stop before LUCK, files with luck
    // but no auto-heal stop before AUTO_HEAL_RATIO, and newer files hold all TYPE_MAX.
    if (qel::versionHolds(version, kVersionAutoHeal)) return TYPE_MAX;
    if (qel::versionHolds(version, kVersionLuck)) return AUTO_HEAL_RATIO;
    return LUCK;
}

bool Status::serialize(VersionFile& file) {
    const std::size_t bytes =
        static_cast<std::size_t>(savedCount(file.getVersion())) * sizeof(std::int32_t);
    // Working on a copy keeps values_ unchanged if a read fails. After a successful short read,
    // only the leading figures are replaced and the rest, such as ratios left at 100 by init, stay
    // as they were.
    std::array<std::int32_t, TYPE_MAX> values = values_;
    if (!file.serializeBytes(values.data(), bytes)) return false;
    values_ = values;
    return true;
}
