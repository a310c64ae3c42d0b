// What the table controller's files share: column keys and the rows' dictionary access.
#pragma once

#include <string>

#include <orvel/ui/table_view.h>
#include <orvel/value.h>

#include "Borrin/TableView.h"

namespace borrin {

inline std::string ColumnKey(const std::string& identifier) {
    return identifier.empty() ? kDefaultColumnKey : identifier;
}

inline std::string ColumnKey(const std::string* identifier) {
    return identifier ? ColumnKey(*identifier) : kDefaultColumnKey;
}

inline std::string ColumnKey(const orvel::ui::TableColumn& column) { return ColumnKey(column.identifier()); }

}  // namespace borrin
