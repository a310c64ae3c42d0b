// Rows for tests of a long list's cost: numbered texts ("Notice 0", ...) from a data source that
// counts the values a table asks of it.
#pragma once

#include <cstddef>
#include <string>

#include "orvel/ui/table_view.h"

namespace orvel::ui::testing {

struct CountedRows : TableDataSource {
  std::size_t rows = 0;
  mutable std::size_t asked = 0;
  std::size_t numberOfRows(const TableView&) const override { return rows; }
  PropertyValue objectValue(const TableView&, const TableColumn&, std::size_t row) const override {
    ++asked;
    return PropertyValue("Notice " + std::to_string(row));
  }
};

}  // namespace orvel::ui::testing
