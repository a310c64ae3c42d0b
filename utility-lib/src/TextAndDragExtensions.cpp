// Text views filled from files, and what a drag carries read by type.
#include <orvel/plist.h>

#include "Borrin/FrameworkExtensions.h"
#include "Borrin/XString.h"

namespace borrin {

namespace XText {

// A null path, or a file that yields no text, leaves the view's present text untouched.
void setStringFromFile(orvel::ui::TextView& view, const std::string* path, std::uint64_t encoding) {
    if (!path) return;
    if (auto text = XStringText::stringWithTextFile(path, static_cast<CFStringEncoding>(encoding)))
        view.setString(std::move(*text));
}

}  // namespace XText

namespace XDraggingInfoObject {

// Returns a copy, so the result does not depend on how long the dragging info keeps its data. A
// null type gives nothing.
std::optional<std::string> pasteboardStringForType(const orvel::ui::DraggingInfo& info,
                                                   const std::string* type) {
    const std::string* data = type ? info.dataForType(*type) : nullptr;
    return data ? std::optional<std::string>(*data) : std::nullopt;
}

std::optional<orvel::Data> pasteboardDataForType(const orvel::ui::DraggingInfo& info,
                                                 const std::string* type) {
    const auto text = pasteboardStringForType(info, type);
    // Only absent data gives nothing; data of zero length gives an empty result. The bytes pass
    // through unchanged, embedded zeros included, because the string carries its length.
    if (!text) return std::nullopt;
    return orvel::Data(text->begin(), text->end());
}

std::optional<orvel::Value> pasteboardPropertyListForType(const orvel::ui::DraggingInfo& info,
                                                          const std::string* type) {
    const auto text = pasteboardStringForType(info, type);
    // Absent data returns before the property list reader runs; otherwise the result is the value
    // that reader gives.
    if (!text) return std::nullopt;
    return orvel::readPlist(std::string_view(*text)).value;
}

}  // namespace XDraggingInfoObject

}  // namespace borrin
