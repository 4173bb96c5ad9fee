/*
 * Holds a fixed grid of tiles together with a list of room points and light states, and moves that
 * state to and from a binary tile section. Writing numbers each distinct look-and-state as a
 * palette entry in the order first met, then writes each cell's number, the three default tiles'
 * numbers and the room points. Reading parses and checks a whole section into a Section before
 * applySection touches the dungeon, so a rejected file leaves the floor as it was. saveStatic and
 * loadStatic wrap a section and a script function name in a scrambled file. After the cells go
 * dark, setAllDark also runs one file-wide dark hook.
 */
#include "game/world/map/dungeon.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>

#include "engine/core/sys_rand.h"
#include "engine/file/file.h"
#include "game/world/common/script_call.h"

// Fields and cell numbers are written straight from memory, so the bytes on disc follow host byte
// order; the assert pins that order.
static_assert(std::endian::native == std::endian::little,
              "the tile section is written from little-endian memory");

namespace {

// One hook shared by every dungeon; setDarkHook swaps it and returns the previous one.
Dungeon::DarkHook g_darkHook = nullptr;

// One palette entry of the tile section: a look and a light state. Bytes of
// the tag after its NUL are zero, so two definitions compare by value.
struct TileDef {
    char tag[Tile::kTagCapacity] = {};
    std::int32_t chipX = 0;
    std::int32_t chipY = 0;
    std::uint32_t color = 0;
    std::uint32_t info = 0;
    std::int32_t state = 0;

    // At most kTagCapacity - 1 bytes of the tag are copied, so the last byte stays NUL even for a
    // longer tag.
    static TileDef of(const Tile& t) {
        TileDef d;
        const char* tag = t.getTag();
        std::memcpy(d.tag, tag, strnlen(tag, Tile::kTagCapacity - 1));
        d.chipX = t.getChip().x;
        d.chipY = t.getChip().y;
        d.color = t.getColor().argb();
        d.info = t.getInfo().data;
        d.state = t.getState();
        return d;
    }
    void applyTo(Tile& t) const {
        t.setTag(std::string_view(tag, strnlen(tag, Tile::kTagCapacity - 1)));
        t.setChip(Point(chipX, chipY));
        t.setColor(Color(color));
        t.setInfo(Tile::INFO(info));
        t.setState(state);
    }
    // Orders the std::map in writeTiles: the tag as a string first, then the numeric fields, so
    // two tiles that match in every field share one palette number.
    bool operator<(const TileDef& o) const {
        const int byTag = std::strncmp(tag, o.tag, Tile::kTagCapacity - 1);
        if (byTag != 0) return byTag < 0;
        return std::tie(chipX, chipY, color, info, state) <
               std::tie(o.chipX, o.chipY, o.color, o.info, o.state);
    }
};

constexpr std::size_t kRecordPadding = 3;
// A record is the tag, three zero bytes, five 4-byte fields and the 2-byte palette number; a
// palette of n entries then takes 2 + 58 * n bytes.
constexpr std::size_t kRecordSize = Tile::kTagCapacity + kRecordPadding + 5 * 4 + 2;
static_assert(kRecordSize == 58);

// Always answers false, so a caller can store a reason and leave with one return.
bool fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

}  // namespace

// A parsed section held apart from the dungeon; applySection copies it in only after readSection
// has checked all of it.
struct Dungeon::Section {
    std::array<std::uint16_t, kCellCount> cells{};
    std::uint16_t defaults[3] = {};
    std::map<std::uint16_t, TileDef> palette;
    PointList rooms;
};

// Positions are set once here; applyTo changes look and state only, so loading a floor keeps them.
Dungeon::Dungeon(std::string_view tag, std::int32_t level) : tag_(tag), level_(level) {
    for (std::int32_t x = 0; x < kWidth; ++x) {
        for (std::int32_t y = 0; y < kHeight; ++y) cells_[cellIndex(x, y)].setPos(Point(x, y));
    }
}

Dungeon::~Dungeon() = default;

bool Dungeon::setTile(std::int64_t x, std::int64_t y, const Tile& look) {
    Tile* cell = getTile(x, y);
    if (!cell) return false;
    cell->copyLook(look);
    return true;
}

// Negative indexes are rejected before the unsigned cast, which would otherwise turn them into
// huge values.
const Point* Dungeon::getRoomPos(std::int64_t i) const {
    if (i < 0 || static_cast<std::uint64_t>(i) >= rooms_.size()) return nullptr;
    return &rooms_[static_cast<std::size_t>(i)];
}

const Point* Dungeon::getRoomRandomPos() const {
    const std::size_t n = rooms_.size();
    // The draw is taken even when the list is empty, so the order of SysRand draws does not depend
    // on the room count; with 3 points and a draw of 7 the answer is point 1.
    const std::uint32_t draw = qel::SysRand::instance().getRand();
    if (n == 0) return nullptr;
    return &rooms_[draw % n];
}

void Dungeon::setRoomList(const PointList& points) {
    // Clearing first would empty the source when a list is given its own contents; points off the
    // map are dropped, not kept.
    if (&points == &rooms_) return;
    rooms_.clear();
    for (const Point& p : points) {
        if (checkRange(p)) rooms_.push_back(p);
    }
}

void Dungeon::updateRoom() {
    rooms_.clear();
    for (std::int32_t x = 0; x < kWidth; ++x) {
        for (std::int32_t y = 0; y < kHeight; ++y) {
            const Tile& t = cells_[cellIndex(x, y)];
            // Rebuilt with x outer and y inner, from cells that are rooms but not water.
            if (t.isRoom() && !t.isWater()) rooms_.emplace_back(x, y);
        }
    }
}

void Dungeon::initLightState() {
    for (Tile& t : cells_) t.setState(TILE_DARK);
}

void Dungeon::setAllDark() {
    initLightState();
    if (g_darkHook) g_darkHook();
}

void Dungeon::setAllLight() {
    for (Tile& t : cells_) {
        // Only dark cells turn open; every other state is kept.
        if (t.getState() == TILE_DARK) t.setState(TILE_OPEN);
    }
}

Dungeon::DarkHook Dungeon::setDarkHook(DarkHook hook) {
    return std::exchange(g_darkHook, hook);
}

bool Dungeon::writeTiles(qel::File& file) const {
    // Numbers go to definitions in the order they are first met: the cells in
    // stored order, then the default tiles.
    std::map<TileDef, std::uint16_t> numbers;
    std::array<std::uint16_t, kCellCount> cellNumbers{};
    std::uint16_t defaultNumbers[3] = {};
    // emplace keeps an existing entry, so a repeated definition keeps its first number, and a new
    // one gets the map size before insertion: cells A, B, A get 0, 1, 0.
    auto numberOf = [&numbers](const Tile& t) {
        const auto [it, added] =
            numbers.emplace(TileDef::of(t), static_cast<std::uint16_t>(numbers.size()));
        (void)added;
        return it->second;
    };
    for (std::size_t i = 0; i < cells_.size(); ++i) cellNumbers[i] = numberOf(cells_[i]);
    const Tile* defaults[3] = {&defRoom_, &defPass_, &defWall_};
    for (int i = 0; i < 3; ++i) defaultNumbers[i] = numberOf(*defaults[i]);

    bool ok = true;
    std::uint16_t count = static_cast<std::uint16_t>(numbers.size());
    ok &= file.serialize(count);
    // The records go out in definition order; each carries its number.
    for (const auto& [def, number] : numbers) {
        const char padding[kRecordPadding] = {};
        ok &= file.write(def.tag, sizeof def.tag);
        ok &= file.write(padding, sizeof padding);
        ok &= file.write(&def.chipX, 4) && file.write(&def.chipY, 4);
        ok &= file.write(&def.color, 4) && file.write(&def.info, 4);
        ok &= file.write(&def.state, 4);
        ok &= file.write(&number, 2);
    }
    // After the palette: every cell number in stored order, the room, pass and wall default
    // numbers, then the room count and each point as two 4-byte values.
    ok &= file.write(cellNumbers.data(), sizeof cellNumbers);
    ok &= file.write(defaultNumbers, sizeof defaultNumbers);
    const std::uint32_t roomCount = static_cast<std::uint32_t>(rooms_.size());
    ok &= file.write(&roomCount, 4);
    for (const Point& p : rooms_) ok &= file.write(&p.x, 4) && file.write(&p.y, 4);
    return ok;
}

bool Dungeon::readSection(qel::File& file, Section& out, std::string* error) {
    std::uint16_t count = 0;
    if (!file.read(&count, 2)) return fail(error, "tile section: palette size missing");
    for (std::uint16_t i = 0; i < count; ++i) {
        unsigned char record[kRecordSize];
        if (!file.read(record, sizeof record))
            return fail(error, "tile section: palette cut short");
        TileDef def;
        // Only kTagCapacity - 1 bytes are taken, and the last byte stays zero from initialisation,
        // so the tag always ends in NUL.
        std::memcpy(def.tag, record, Tile::kTagCapacity - 1);
        const std::size_t at = Tile::kTagCapacity + kRecordPadding;
        std::memcpy(&def.chipX, record + at, 4);
        std::memcpy(&def.chipY, record + at + 4, 4);
        std::memcpy(&def.color, record + at + 8, 4);
        std::memcpy(&def.info, record + at + 12, 4);
        std::memcpy(&def.state, record + at + 16, 4);
        std::uint16_t number = 0;
        std::memcpy(&number, record + at + 20, 2);
        // Bytes after the tag's NUL mean nothing.
        const std::size_t len = strnlen(def.tag, Tile::kTagCapacity - 1);
        // Zeroing past the NUL keeps the rule that unused tag bytes are zero, whatever the file
        // held there.
        std::memset(def.tag + len, 0, Tile::kTagCapacity - len);
        if (!out.palette.emplace(number, def).second) {
            return fail(error, "tile section: a palette number is defined twice");
        }
    }
    if (!file.read(out.cells.data(), sizeof out.cells)) {
        return fail(error, "tile section: cell numbers cut short");
    }
    if (!file.read(out.defaults, sizeof out.defaults)) {
        return fail(error, "tile section: default tiles cut short");
    }
    // Every number is checked here, so the at() calls in applySection always find an entry.
    for (std::uint16_t n : out.cells) {
        if (!out.palette.count(n))
            return fail(error, "tile section: a cell names no palette entry");
    }
    for (std::uint16_t n : out.defaults) {
        if (!out.palette.count(n)) {
            return fail(error, "tile section: a default tile names no palette entry");
        }
    }
    std::uint32_t roomCount = 0;
    if (!file.read(&roomCount, 4)) return fail(error, "tile section: room count missing");
    // The count is tested against what is left before anything is reserved.
    if (roomCount > (file.getSize() - std::min(file.getSize(), file.tell())) / 8) {
        return fail(error, "tile section: room list cut short");
    }
    out.rooms.reserve(roomCount);
    for (std::uint32_t i = 0; i < roomCount; ++i) {
        Point p;
        if (!file.read(&p.x, 4) || !file.read(&p.y, 4)) {
            return fail(error, "tile section: room list cut short");
        }
        // An off-map point rejects the whole section, where setRoomList would only drop it.
        if (!checkRange(p)) return fail(error, "tile section: a room point lies off the map");
        out.rooms.push_back(p);
    }
    return true;
}

void Dungeon::applySection(const Section& section) {
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        section.palette.at(section.cells[i]).applyTo(cells_[i]);
    }
    Tile* defaults[3] = {&defRoom_, &defPass_, &defWall_};
    for (int i = 0; i < 3; ++i) section.palette.at(section.defaults[i]).applyTo(*defaults[i]);
    // The room list is replaced as stored, not rebuilt from the cells.
    rooms_ = section.rooms;
}

bool Dungeon::readTiles(qel::File& file, std::string* error) {
    Section section;
    if (!readSection(file, section, error)) return false;
    applySection(section);
    return true;
}

bool Dungeon::serialize(qel::File& file, std::string* error) {
    if (file.isWriteMode()) {
        std::uint32_t level = static_cast<std::uint32_t>(level_);
        // Tag string, level as 32 bits, then the tile section; reading expects the same order.
        return file.writeString(tag_) && file.serialize(level) && writeTiles(file);
    }
    std::string tag;
    std::int32_t level = 0;
    if (!file.serializeString(tag)) return fail(error, "dungeon record: name cut short");
    if (!file.read(&level, 4)) return fail(error, "dungeon record: level missing");
    Section section;
    if (!readSection(file, section, error)) return false;
    // Name and level are assigned only after the section has passed, so a failed read changes
    // nothing.
    tag_ = tag;
    level_ = level;
    applySection(section);
    return true;
}

bool Dungeon::saveStatic(const std::string& path, std::string_view luaFunc) {
    // A script's writer: the save folder, by whatever name it is reached,
    // is the program's alone.
    if (!qel::File::reachedInTree(path, true).empty()) return false;
    // The stored floor has every cell dark, the dark hook has run, and the room list is rebuilt
    // from the cells, replacing any list a script set.
    setAllDark();
    updateRoom();
    qel::File file;
    if (!file.open(path, qel::File::MODE_WRITE_SCRAMBLED, qel::FILE_KEY) || !file.good()) {
        return false;
    }
    if (!writeTiles(file) || !file.writeString(luaFunc)) {
        file.discard();  // the old floor file stays as it was
        return false;
    }
    // The bytes reach the disc only at close, which reports whether they did.
    return file.close();
}

bool Dungeon::loadStatic(const std::string& path, bool call, std::string* error) {
    qel::File file;
    if (!file.open(path, qel::File::MODE_READ_SCRAMBLED, qel::FILE_KEY) || !file.good()) {
        return fail(error, "floor file: cannot be opened");
    }
    Section section;
    if (!readSection(file, section, error)) return false;
    std::string name;
    if (!file.serializeString(name)) return fail(error, "floor file: function name cut short");
    // The file is closed before the section is applied and before the script runs, so a floor
    // function that opens another file finds this one closed.
    file.close();
    applySection(section);
    luaFunc_ = name;
    // Runs only when the caller asks and the file named a function.
    if (call && !luaFunc_.empty()) {
        // Called only when the global is a function; the name is copied, as
        // the function may load another floor.
        const std::string function = luaFunc_;
        ScriptCall(script_callback::floorFunction(function.c_str())).run();
    }
    return true;
}
