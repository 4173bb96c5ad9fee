#include "game/data/locale_table.h"

#include "game/data/csv_reader.h"

bool applyLocaleTable(const std::string& path, std::size_t cellCount,
                      const std::function<void(const std::vector<std::string>& cells)>& apply) {
    CsvReader reader(path);
    // No table changes nothing; one there that cannot be read fails.
    if (!reader.isGood()) return reader.readFailure() == qel::ReadFailure::Missing;
    reader.skipLine();
    std::vector<std::string> cells(cellCount);
    for (;;) {
        for (std::string& cell : cells) cell = reader.readText();
        // The data ran out before the separator after the last cell: the
        // row is cut short (or there is none).
        if (reader.atEnd()) return true;
        apply(cells);
        reader.skipLine();
    }
}
