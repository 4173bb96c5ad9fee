/*
 * Checks data tables as text before they are packed. checkTable requires every line to end with
 * ',' and no blank line between rows, then walks each row's cells against the header names: it
 * steps over list columns up to their end cell and tests chip cells against the sheet.
 * checkUnidentifiedNames goes through readRows, which relies on checkTable having passed. It
 * counts distinct item kinds per name type and names per type, and reports every type with too few
 * names.
 */
#include "tools/lib/table_check.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "game/data/csv_reader.h"

namespace qel::tools {

namespace {

// Splits at every ',', so "a,,b" gives three cells and text without ',' gives one. Callers cut the
// line's closing ',' first so no empty cell trails the row.
std::vector<std::string_view> splitCells(std::string_view line) {
    std::vector<std::string_view> cells;
    for (;;) {
        const std::size_t comma = line.find(',');
        cells.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos) return cells;
        line.remove_prefix(comma + 1);
    }
}

// Only unsigned decimal digits pass; "" and "-1" are not numbers.
bool isNumber(std::string_view cell) {
    if (cell.empty()) return false;
    for (const char c : cell)
        if (c < '0' || c > '9') return false;
    return true;
}

// "..." alone is an ordinary column name; a list needs a name before the dots.
bool isList(std::string_view name) {
    return name.size() > 3 && name.ends_with("...");
}

// The cell that ends a list is consumed as part of the list.
bool endsList(std::string_view cell) {
    return cell.empty() || cell[0] == '-';
}

// True when the chip's cell of the sheet has a pixel that is not black.
bool chipDrawn(const ChipPicture& sheet, const Point& chip) {
    // A bad cell size or a chip reaching past the sheet counts as not drawn. For example, with
    // size 16, chip (2,1) covers x 32..47 and y 16..31, so it needs width 48 and height 32 or
    // more.
    const int size = sheet.cell;
    if (size <= 0 || chip.x < 0 || chip.y < 0 || (chip.x + 1) * size > sheet.width ||
        (chip.y + 1) * size > sheet.height)
        return false;
    for (int y = chip.y * size; y < (chip.y + 1) * size; ++y)
        for (int x = chip.x * size; x < (chip.x + 1) * size; ++x)
            if ((sheet.argb[static_cast<std::size_t>(y) * sheet.width + x] & 0xFFFFFFu) != 0)
                return true;
    return false;
}

// "a\n\nb" gives "a", "", "b"; a final '\n' adds no empty line, and '\r' is cut for CRLF files.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The rows of a table that passed checkTable, each as its cells by column
// name (a list's cells left out).
std::vector<std::map<std::string_view, std::string_view>> readRows(std::string_view text) {
    std::vector<std::map<std::string_view, std::string_view>> rows;
    const std::vector<std::string_view> lines = splitLines(text);
    if (lines.empty() || lines[0].empty()) return rows;
    const std::vector<std::string_view> header =
        splitCells(lines[0].substr(0, lines[0].size() - 1));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // The first empty line ends the rows, matching the blank tail that checkTable allows.
        if (lines[i].empty()) break;
        const std::vector<std::string_view> cells =
            splitCells(lines[i].substr(0, lines[i].size() - 1));
        std::map<std::string_view, std::string_view>& row = rows.emplace_back();
        std::size_t at = 0;
        for (const std::string_view column : header) {
            // A short row keeps the cells it has rather than failing.
            if (at >= cells.size()) break;
            if (isList(column)) {
                while (at < cells.size() && !endsList(cells[at])) ++at;
            } else {
                row[column] = cells[at];
            }
            ++at;
        }
    }
    return rows;
}

// How many distinct positive keys of each type a table's rows hold, the
// rows `counts` admits only.
template <typename Admit>
std::map<std::string, int> countByType(std::string_view text, std::string_view keyColumn,
                                       std::string_view typeColumn, Admit counts) {
    // A key goes into `seen` before `counts` is asked, so a repeated or non-positive key is
    // skipped even when it was not admitted. For example, ids 3, 3, 0 of one type count once.
    std::map<std::string, int> byType;
    std::set<std::int32_t> seen;
    for (const auto& row : readRows(text)) {
        const auto key = row.find(keyColumn);
        const auto type = row.find(typeColumn);
        if (key == row.end() || type == row.end()) continue;
        // An unreadable key becomes -1 and is skipped.
        const std::int32_t number = CsvReader::toInt(key->second, -1);
        if (number <= 0 || !seen.insert(number).second) continue;
        if (counts(row)) ++byType[std::string(type->second)];
    }
    return byType;
}

}  // namespace

bool checkUnidentifiedNames(std::string_view items, const std::string& itemsName,
                            std::string_view names, const std::string& namesName,
                            std::string& error) {
    const std::map<std::string, int> kinds =
        countByType(items, "id", "nameType", [](const auto& row) {
            // The nameType cell is known to exist here because countByType skips rows without it.
            const auto identify = row.find("identify");
            const auto type = row.find("nameType");
            return identify != row.end() && CsvReader::toInt(identify->second, -1) == 0 &&
                   !type->second.empty() && type->second[0] != '0';
        });
    const std::map<std::string, int> drawn =
        countByType(names, "number", "type", [](const auto&) { return true; });
    // Cleared first so that an empty error means the check passed.
    error.clear();
    // Only types that items need are compared; name types no item uses are ignored. For example, 5
    // kinds against 3 names yields one message quoting 5 and 3.
    for (const auto& [type, count] : kinds) {
        const auto found = drawn.find(type);
        const int have = found == drawn.end() ? 0 : found->second;
        if (have >= count) continue;
        if (!error.empty()) error += "\n";
        error += itemsName + ": name type " + type + ": " + std::to_string(count) +
                 " item kinds are unidentified at the start but " + namesName + " has " +
                 std::to_string(have) +
                 " names of that type (a kind without one shows as ??? in the game)";
    }
    return error.empty();
}

bool checkTable(std::string_view text, const std::string& name, const ChipPicture* chips,
                std::string& error) {
    std::vector<std::string_view> lines = splitLines(text);
    // Blank lines may end the table, never come between its rows.
    while (!lines.empty() && lines.back().find_first_not_of(" \t") == std::string_view::npos)
        lines.pop_back();
    // Turns the 0-based index into the 1-based line in the message, and returns false so each
    // `return fail(...)` stops the check at the first fault.
    const auto fail = [&](std::size_t index, const std::string& why) {
        error = name + ":" + std::to_string(index + 1) + ": " + why;
        return false;
    };
    if (lines.empty()) return fail(0, "the table has no header");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines of only spaces or tabs count as blank.
        if (lines[i].find_first_not_of(" \t") == std::string_view::npos)
            return fail(i, "a blank line between the rows (the game would read on into it)");
        if (!lines[i].ends_with(','))
            return fail(i,
                        "the line does not end with ',' (the game would read its last cell "
                        "on into the next line)");
    }
    std::vector<std::string_view> header = splitCells(lines[0].substr(0, lines[0].size() - 1));
    // The distribution's two counts come before the names of its cells.
    if (header.size() >= 2 && isNumber(header[0]) && isNumber(header[1]))
        header.erase(header.begin(), header.begin() + 2);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string_view> cells =
            splitCells(lines[i].substr(0, lines[i].size() - 1));
        std::size_t at = 0;
        for (const std::string_view column : header) {
            if (isList(column)) {
                while (at < cells.size() && !endsList(cells[at])) ++at;
                // Reaching the row's end without an empty or '-' cell means the list never closed.
                if (at == cells.size())
                    return fail(i, "the list " + std::string(column) +
                                       " has no end (an empty cell or one beginning with '-')");
                // Steps past the end cell.
                ++at;
                continue;
            }
            if (at == cells.size())
                return fail(i, "the row has fewer cells than its header names: " +
                                   std::string(column) + " and what follows are missing");
            // Chip cells are checked only when a sheet was given.
            if (column == "chip" && chips) {
                Point chip;
                if (!CsvReader::toChip(cells[at], chip))
                    return fail(i, "chip '" + std::string(cells[at]) + "' is no chip code");
                if (!chipDrawn(*chips, chip))
                    return fail(i, "chip " + std::string(cells[at]) + " (column " +
                                       std::to_string(chip.x) + ", row " + std::to_string(chip.y) +
                                       ") is not drawn on the chip sheet");
            }
            ++at;
        }
        // Leftover cells after every header name has been matched mean the row is too long.
        if (at != cells.size())
            return fail(i, "the row has " + std::to_string(cells.size() - at) +
                               " more cells than its header names");
    }
    return true;
}

}  // namespace qel::tools
