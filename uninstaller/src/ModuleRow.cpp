/*
 * Reads a module folder's data file into a ModuleRow and looks up single entries in it, treating
 * an entry of the wrong type like a missing one.
 */
#include "ModuleRow.h"

#include <orvel/plist.h>
#include <orvel/small_file.h>

namespace sweeptor {
namespace {

// The pointer leads into `data` itself, so it is good only while that dictionary lives unchanged.
const orvel::Value::Array* ArrayAt(const orvel::Value::Dictionary& data, const char* key) {
    const auto found = data.find(key);
    return found == data.end() ? nullptr : found->second.asArray();
}

}  // namespace

std::string ModuleRow::productName() const {
    const auto found = data.find("ProductName");
    const std::string* name = found == data.end() ? nullptr : found->second.asString();
    return name ? *name : std::string();
}

const orvel::Value::Array* ModuleRow::uninstallPaths() const { return ArrayAt(data, "UninstallPaths"); }
const orvel::Value::Array* ModuleRow::terminateProcesses() const {
    return ArrayAt(data, "TerminateProcesses");
}

std::optional<ModuleRow> ReadModuleRow(const std::string& folder, bool enabled, std::string* error) {
    const auto bytes = orvel::readSmallFile(folder + "/" + kDataFileName, kMaxDataBytes, error);
    if (!bytes) return std::nullopt;
    orvel::PlistResult read = orvel::readPlist(std::string_view(*bytes));
    // A failed read is tested first, so `value` is looked into only when there is one; the message
    // then tells a parse error from a list that is no dictionary at the top.
    if (!read || !read.value->asDictionary()) {
        if (error) *error = read ? std::string("DATA.plist is no dictionary") : read.error;
        return std::nullopt;
    }
    return ModuleRow{std::move(*read.value->asDictionary()), folder, enabled};
}

}  // namespace sweeptor
