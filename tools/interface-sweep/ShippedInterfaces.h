// The interface files the staged bundles ship, loaded for a sweep: their layouts without the
// connections to a program, their texts in English or in a long-text language.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "orvel/strings_table.h"
#include "orvel/ui/interface_file.h"

namespace sweep {

struct ShippedInterface {
    std::filesystem::path bundle;  // the ".app" folder
    std::filesystem::path file;
};

// Every "*.interface" below the Resources of every application bundle under `bundles`, in path order.
std::vector<ShippedInterface> ShippedInterfaces(const std::filesystem::path& bundles);

// The file's objects without outlets, actions, delegates, data sources and bindings: the sweep has
// no program behind them, and what it judges (texts and frames) does not depend on them.
orvel::ui::InterfaceLoadResult LoadLayout(const std::filesystem::path& file);

// Every strings table of the bundle's Resources and its "en.lproj", merged.
orvel::StringsTable EnglishTexts(const std::filesystem::path& bundle);
// A key's English text: a table may map an older key to the key of the text (followed a few
// steps); a text that is no key stands as it is.
std::string EnglishText(const orvel::StringsTable& texts, const std::string& key);
// The fixture language whose texts are half as long again as English and wider: accented vowels,
// the first half of the text repeated.
std::string LongText(const std::string& english);

}  // namespace sweep
