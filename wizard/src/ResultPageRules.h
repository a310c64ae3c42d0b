// The rules of the result page (1500): its caption, what it offers after a task, which choice a
// later visit keeps, and the file name offered for an exported profile.
#pragma once

#include <optional>
#include <string>

namespace lumetra {

// The page's choices, by the tag of their cell.
inline constexpr int kCloseWizardAction = 1;
inline constexpr int kContinueWizardAction = 2;

const char* resultCaptionKey(bool succeeded);

// The export is offered after a profile task (`editMode` not none) and works only after a
// successful one.
struct ResultExport {
    bool offered = false;
    bool enabled = false;
};
ResultExport resultExport(int editMode, bool succeeded);

// The choice a later visit selects again; "continue" never: a later task's Next would loop back to
// page 150 instead of ending the wizard the person has finished with.
std::optional<int> resultActionKept(int keptAction);

// The profile's name as one path component, with the export file's extension; empty without a
// name.
std::string suggestedProfileFileName(const std::optional<std::string>& profileName,
                                     const std::string& extension);

}  // namespace lumetra
