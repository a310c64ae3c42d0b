// The members only the earlier edition held: file specifications turned into paths and back, its
// version text, the current document, a view kept alive between view hierarchies, and the
// responder chain written to the system log.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <orvel/file_items.h>
#include <orvel/ui/document.h>
#include <orvel/ui/object.h>
#include <orvel/ui/view.h>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

// The older specification of an item: volume, parent folder's number, name of up to 63 bytes.
using FSSpec = orvel::FileSpecification;

// A specification names an item again only where this process made it: the library keeps the
// parent folders it made specifications in, and a specification of another folder (or of a
// folder no longer at its place, or of an item no longer there) gives nothing.
std::optional<std::filesystem::path> CFURLCreateFromFSSpec(const FSSpec* spec);
// False for nothing to fill, no URL or no item there.
bool CFURLGetFSSpec(const std::filesystem::path* url, FSSpec* spec);

namespace FoundationX {
std::optional<std::string> initWithFSSpec(const FSSpec* spec);
std::optional<std::string> stringWithFSSpec(const FSSpec* spec);
// The path's specification (a leading tilde expanded); false when there is no item or nothing to fill.
bool getFSSpec(const std::string& path, FSSpec* spec);
}  // namespace FoundationX

namespace AppKitX {
// The document controller's current document; null when there is none.
std::shared_ptr<orvel::ui::Document> current();
// Takes the view out of its superview and keeps it alive until useInView puts it somewhere;
// false when it has no superview.
bool unuseFromSuperview(orvel::ui::View* view);
// Adds the view to the parent (from wherever it is, or from where unuseFromSuperview kept it).
// False for no parent, a view already inside the parent, a parent inside the view, or a view
// that lies nowhere (no one here holds it).
bool useInView(orvel::ui::View* view, orvel::ui::View* parent);
// A heading line, then one line for the responder and each that follows it: a view's superviews
// up to the content view, then its window.
void logResponderChain(const orvel::ui::Object* responder);
}  // namespace AppKitX

namespace edition1 {
// "@(#)Borrin v1.0 (2006-03-31)", as version-listing tools find it in the binary.
const char* info();
}  // namespace edition1

}  // namespace borrin

#pragma GCC visibility pop
