/*
 * Finds and parses a bundle's localised strings file, and logs the error text of a property list
 * that could not be read.
 */
#include "BundleStrings.h"

#include <orvel/value.h>

#include "Borrin/Logger.h"

namespace borrin {

std::optional<orvel::StringsTable> StringsTableOf(const orvel::Bundle& bundle, std::string_view table,
                                                  std::span<const std::string> languages) {
    const auto path = bundle.resourcePath(table.empty() ? "Localizable" : table, "strings", languages);
    if (!path) return std::nullopt;
    return orvel::readStringsFile(*path).table;
}

void LogPropertyListError(const std::string& error) {
    // The entry carries the name of the function that calls this one, so the line reads as logged
    // there.
    static const LogInfo info{"CFDictionaryCreateMutableWithContentsOfURL", __LINE__};
    static const LogDelegate delegate{CFAllocCStringWithFormatAndArguments, nullptr};
    const orvel::Value text(error);
    LogFormat(&info, &delegate, "CFPropertyListCreateFromXMLData:%@", &text);
}

}  // namespace borrin
