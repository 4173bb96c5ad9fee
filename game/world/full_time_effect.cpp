/*
 * Defines the condition records for satiety, carried weight and the cell underfoot, and works out
 * which of them apply to a character. Each Get*State function reads the gauges through GaugeReader
 * and returns a grade, and a lookup per kind maps that grade to its record. calStatus folds the
 * status values of the active records into a neutral start, using flags that
 * initFullTimeEffectFlags must compute after the records are set. addFullTimeEffectName adds the
 * active records' names, plus the float, through and invisible names, to a list. A guard stack
 * stops evaluation of a character's gauges from re-entering calStatus for that character.
 */
#include "game/world/full_time_effect.h"

#include <algorithm>
#include <array>
#include <vector>

#include "game/data/effect_name_list.h"
#include "game/world/common/world_settings.h"

FullTimeEffect FullTimeEffect::SATIETY_OVER;
FullTimeEffect FullTimeEffect::SATIETY_FULL;
FullTimeEffect FullTimeEffect::SATIETY_EMPTY;
FullTimeEffect FullTimeEffect::SATIETY_HUNGER;
FullTimeEffect FullTimeEffect::SATIETY_DEAD;
FullTimeEffect FullTimeEffect::FIELD_STRAND;
FullTimeEffect FullTimeEffect::FIELD_WATER;
FullTimeEffect FullTimeEffect::FIELD_SWIM;
FullTimeEffect FullTimeEffect::FIELD_DROWN;
FullTimeEffect FullTimeEffect::WEIGHT_OVER;
FullTimeEffect FullTimeEffect::WEIGHT_PRESS;
FullTimeEffect FullTimeEffect::WEIGHT_DEAD;

namespace {

// There is one flag per status index, true when some record has a nonzero value there; the flags
// are stale until initFullTimeEffectFlags runs.
std::array<bool, Status::TYPE_MAX> g_flags{};

// Lists all twelve records, so flag setup and reset reach each of them.
FullTimeEffect* const kRecords[] = {
    &FullTimeEffect::SATIETY_OVER,   &FullTimeEffect::SATIETY_FULL, &FullTimeEffect::SATIETY_EMPTY,
    &FullTimeEffect::SATIETY_HUNGER, &FullTimeEffect::SATIETY_DEAD, &FullTimeEffect::FIELD_STRAND,
    &FullTimeEffect::FIELD_WATER,    &FullTimeEffect::FIELD_SWIM,   &FullTimeEffect::FIELD_DROWN,
    &FullTimeEffect::WEIGHT_OVER,    &FullTimeEffect::WEIGHT_PRESS, &FullTimeEffect::WEIGHT_DEAD,
};

// The characters whose gauges are being evaluated now (innermost last).
std::vector<const GaugeReader*> g_judging;

// Pushes the character while its gauges are being read and pops it at scope exit, so nested
// evaluation can see whom it is already judging.
class JudgingGauges {
public:
    explicit JudgingGauges(const GaugeReader* chara) { g_judging.push_back(chara); }
    ~JudgingGauges() { g_judging.pop_back(); }
    JudgingGauges(const JudgingGauges&) = delete;
    JudgingGauges& operator=(const JudgingGauges&) = delete;

    static bool judging(const GaugeReader* chara) {
        return std::find(g_judging.begin(), g_judging.end(), chara) != g_judging.end();
    }
};

// The record of each gauge state; null where the state brings nothing.
// SATIETY_FULL brings no figures, though its name is shown.
const FullTimeEffect* satietyRecord(std::int32_t state, bool forFigures) {
    // The grades follow GetSatietyState: 1 over, 2 full, 3 empty, 4 hunger, 5 dead.
    switch (state) {
        case 1:
            return &FullTimeEffect::SATIETY_OVER;
        case 2:
            return forFigures ? nullptr : &FullTimeEffect::SATIETY_FULL;
        case 3:
            return &FullTimeEffect::SATIETY_EMPTY;
        case 4:
            return &FullTimeEffect::SATIETY_HUNGER;
        case 5:
            return &FullTimeEffect::SATIETY_DEAD;
        default:
            return nullptr;
    }
}

const FullTimeEffect* weightRecord(std::int32_t state) {
    switch (state) {
        case 1:
            return &FullTimeEffect::WEIGHT_OVER;
        case 2:
            return &FullTimeEffect::WEIGHT_PRESS;
        case 3:
            return &FullTimeEffect::WEIGHT_DEAD;
        default:
            return nullptr;
    }
}

const FullTimeEffect* fieldRecord(std::int32_t state) {
    switch (state) {
        case 1:
            return &FullTimeEffect::FIELD_STRAND;
        case 2:
            return &FullTimeEffect::FIELD_WATER;
        case 3:
            return &FullTimeEffect::FIELD_SWIM;
        case 4:
            return &FullTimeEffect::FIELD_DROWN;
        default:
            return nullptr;
    }
}

// This is the value a status starts from before records add to it: 100 for the two auto-heal and
// auto-mana ratios, 0 for all others.
std::int32_t neutralValue(std::int32_t index) {
    return index == Status::AUTO_HEAL_RATIO || index == Status::AUTO_MANA_RATIO ? 100 : 0;
}

// Thresholds are checked from the heaviest down, so a ratio past several of them gets the highest
// grade.
std::int32_t weightGrade(float ratio) {
    if (ratio >= FullTimeEffect::WEIGHT_DEAD._condition) return 3;
    if (ratio >= FullTimeEffect::WEIGHT_PRESS._condition) return 2;
    if (ratio >= FullTimeEffect::WEIGHT_OVER._condition) return 1;
    return 0;
}

}  // namespace

void FullTimeEffect::set(float condition, std::int32_t priority, const std::string& name,
                         const Color& color) {
    _condition = condition;
    _priority = priority;
    _name = name;
    _color = color;
    _status.init();
}

std::int32_t FullTimeEffect::GetSatietyState(const GaugeReader* chara) {
    const std::optional<float> ratio = chara ? chara->gaugeSatiety() : std::nullopt;
    if (!ratio) return 0;
    const float x = *ratio;
    // Upper thresholds are checked first, then lower ones from the lowest up, so a value below
    // both the dead and hunger thresholds is dead. For example, with over 0.9, full 0.8, empty
    // 0.3, hunger 0.1 and dead 0, x=0.05 gives 4, 0.85 gives 2 and 0.5 gives 0.
    if (x > SATIETY_OVER._condition) return 1;
    if (x > SATIETY_FULL._condition) return 2;
    if (x <= SATIETY_DEAD._condition) return 5;
    if (x <= SATIETY_HUNGER._condition) return 4;
    if (x <= SATIETY_EMPTY._condition) return 3;
    return 0;
}

std::int32_t FullTimeEffect::GetWeightState(GaugeReader* chara) {
    if (!chara) return 0;
    const float capacity = static_cast<float>(chara->gaugeStatus(Status::WEIGHT));
    const float carried = static_cast<float>(chara->gaugeCarried());
    const float equipped = static_cast<float>(chara->gaugeWorn());
    // The carried load is measured against twice the capacity and the worn load against the
    // capacity itself, and the grades add, capped at 3. For example, capacity 100, carried 150 and
    // worn 60 with thresholds 0.5, 0.75 and 1.0 give 2 + 1 = 3.
    const std::int32_t state =
        weightGrade(carried / (2.0f * capacity)) + weightGrade(equipped / capacity);
    return state < 3 ? state : 3;
}

std::int32_t FullTimeEffect::GetFieldState(GaugeReader* chara) {
    // A floating character has no field state.
    if (!chara || chara->gaugeStatus(Status::FLOAT) != 0) return 0;
    // On a non-water cell the only state is FIELD_STRAND, and only for a character whose LAND
    // status is 0.
    if (!chara->gaugeCellIsWater()) return chara->gaugeStatus(Status::LAND) == 0 ? 1 : 0;
    // On water, WATER 0 gives FIELD_DROWN, 1 gives FIELD_WATER unless any weight grade applies
    // (then FIELD_DROWN), 2 gives FIELD_SWIM, and other values give nothing.
    switch (chara->gaugeStatus(Status::WATER)) {
        case 0:
            return 4;
        case 1:
            return GetWeightState(chara) == 0 ? 2 : 4;
        case 2:
            return 3;
        default:
            return 0;
    }
}

std::int32_t FullTimeEffect::calStatus(std::int32_t index, GaugeReader* chara) {
    std::int32_t value = neutralValue(index);
    // The neutral value is returned for indices no record touches, and when this character is
    // already being judged further up the stack, since reading its gauges may lead back here.
    if (!chara || !isFlagged(index) || JudgingGauges::judging(chara)) return value;
    const JudgingGauges judging(chara);
    const FullTimeEffect* active[] = {satietyRecord(GetSatietyState(chara), true),
                                      weightRecord(GetWeightState(chara)),
                                      fieldRecord(GetFieldState(chara))};
    for (const FullTimeEffect* record : active) {
        // Each record is folded in through the status combine rule, starting from the neutral
        // value.
        if (record) value = Status::CalValueSum(index, value, record->_status.get(index));
    }
    return value;
}

void FullTimeEffect::addFullTimeEffectName(GaugeReader* chara, EffectNameList& list) {
    if (!chara) return;
    const FullTimeEffect* active[] = {satietyRecord(GetSatietyState(chara), false),
                                      weightRecord(GetWeightState(chara)),
                                      fieldRecord(GetFieldState(chara))};
    for (const FullTimeEffect* record : active) {
        if (record) list.add(record->_priority, record->_name, record->_color);
    }

    const std::string& float1 = ST_NAME_FLOAT1;
    const std::string& float2 = ST_NAME_FLOAT2;
    const std::string& through = ST_NAME_THROUGH;
    const std::string& invisible = ST_NAME_INVISIBLE;
    std::int32_t floating = chara->gaugeStatus(Status::FLOAT);
    std::int32_t passing = chara->gaugeStatus(Status::THROUGH);
    std::int32_t hidden = chara->gaugeStatus(Status::INVISIBLE);
    // A name some effect already shows is not shown twice.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const EffectNameList::Data* entry = list.get(i);
        if (!entry) continue;
        const std::string& shown = entry->name;
        if (shown == float1 || shown == float2) floating = 0;
        if (shown == through) passing = 0;
        if (shown == invisible) hidden = 0;
    }
    // FLOAT levels 1 and 2 each have their own name, and other nonzero levels add no name.
    if (floating == 1) list.add(0, float1, Color::WHITE);
    if (floating == 2) list.add(0, float2, Color::WHITE);
    if (passing != 0) list.add(0, through, Color::WHITE);
    if (hidden != 0) list.add(0, invisible, Color::WHITE);
}

// This must run after the records' status tables are filled, since calStatus consults only these
// flags.
void FullTimeEffect::initFullTimeEffectFlags() {
    for (std::int32_t i = 0; i < Status::TYPE_MAX; ++i) {
        g_flags[static_cast<std::size_t>(i)] = false;
        for (const FullTimeEffect* record : kRecords) {
            if (record->_status.get(i) != 0) g_flags[static_cast<std::size_t>(i)] = true;
        }
    }
}

bool FullTimeEffect::isFlagged(std::int32_t index) {
    // An out-of-range index is never flagged, so calStatus gives it the neutral value.
    return Status::isIndex(index) && g_flags[static_cast<std::size_t>(index)];
}

void FullTimeEffect::resetAll() {
    // Each record returns to its default-constructed state, and all flags are cleared.
    for (FullTimeEffect* record : kRecords) *record = FullTimeEffect();
    g_flags.fill(false);
}
