#pragma once

#include <compare>

// A row in a section of a table.
struct IndexPath {
    int row = 0;
    int section = 0;
    IndexPath() = default;
    IndexPath(int row, int section) : row(row), section(section) {}
    auto operator<=>(const IndexPath& o) const {
        if (auto c = section <=> o.section; c != 0) return c;
        return row <=> o.row;
    }
    bool operator==(const IndexPath&) const = default;
};
