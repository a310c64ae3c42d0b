/*
 * Lets interface files hold the two self-aligning views and writes such views back as XML
 * elements. Registration hands the class registry a factory and a table of attribute setters for
 * each class, with Box as the base, and has to run before a file using them is loaded. Each setter
 * parses one attribute's text and returns an error message, or nothing on success. For writing,
 * BoxAttributes opens the element with the shared attributes and the two Rc2ArchivedElement
 * functions add their own and close it, so the names written there must agree with the names
 * registered.
 */
#include "Rc2/Rc2InterfaceClasses.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "Rc2/OvRc2MagicBox.h"
#include "Rc2/OvRc2MagicLine.h"
#include "orvel/text.h"
#include "orvel/ui/class_registry.h"

using orvel::ui::ClassInfo;
using orvel::ui::LoadContext;
using orvel::ui::Object;

namespace rc2 {
namespace {

using Error = std::optional<std::string>;

// Wraps a member setter so that it can be fed from text. Text that is no whole number leaves the
// object unchanged and comes back in the error; an object of another class makes the reference
// cast throw std::bad_cast.
template <typename View>
ClassInfo::AttributeSetter Integer(void (View::*set)(std::int32_t)) {
    return [set](Object& object, const std::string& text, LoadContext&) -> Error {
        const auto value = orvel::ui::attributes::integer(text);
        if (!value) return "expected a whole number, found \"" + text + "\"";
        (dynamic_cast<View&>(object).*set)(*value);
        return std::nullopt;
    };
}

// A magic box read from a file takes the file's look: the attribute is read as a plain box reads
// it, and copied past the magic box's refusing setters by `copy`.
ClassInfo::AttributeSetter FileLook(std::string attribute,
                                    void (*copy)(orvel::ui::Box& to, const orvel::ui::Box& from)) {
    return [attribute, copy](Object& object, const std::string& text, LoadContext& context) -> Error {
        // Parsing into a scratch box means a bad value returns its error before the real object is
        // touched.
        orvel::ui::Box read;
        // Relies on the registry knowing Box with this attribute, since the result is dereferenced
        // at once.
        const auto* plain = orvel::ui::ClassRegistry::shared().attribute("Box", attribute);
        if (auto error = (*plain)(read, text, context)) return error;
        copy(dynamic_cast<orvel::ui::Box&>(object), read);
        return std::nullopt;
    };
}

// The names the loader reads for the base box's look, by value.
constexpr const char* kBoxTypeNames[] = {"primary", "secondary", "separator", "oldStyle", "custom"};
// The three name tables are indexed by the enum's numeric value, so their order must follow the
// enumerators, and a new enumerator needs a name at its place.
constexpr const char* kBorderTypeNames[] = {"none", "line", "bezel", "groove"};
constexpr const char* kTitlePositionNames[] = {"none",        "aboveTop", "atTop",      "belowTop",
                                               "aboveBottom", "atBottom", "belowBottom"};

// A title XML cannot carry (a control character, invalid UTF-8) is archived empty rather than as a
// document no reader takes.
std::string Escaped(const std::string& text) { return orvel::text::escapedXmlAttribute(text).value_or(""); }

// Seventeen significant digits bring a double back exactly and nine do the same for a float, while
// %g drops trailing zeros, so 440 is written as 440. The longest result, with sign, point and
// exponent, fits well inside 40 characters.
std::string Number(double value, int digits) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

// The element's opening with the base box's attributes, left open for the class's own.
std::string BoxAttributes(const char* className, const orvel::ui::Box& box) {
    const orvel::ui::Rect f = box.frame();
    return std::string("<") + className + " frame=\"" + Number(f.x(), 17) + " " + Number(f.y(), 17) + " " +
           Number(f.width(), 17) + " " + Number(f.height(), 17) + "\" title=\"" + Escaped(box.title()) +
           "\" boxType=\"" + kBoxTypeNames[static_cast<int>(box.boxType())] + "\" borderType=\"" +
           kBorderTypeNames[static_cast<int>(box.borderType())] + "\" titlePosition=\"" +
           kTitlePositionNames[static_cast<int>(box.titlePosition())] + "\"";
}

}  // namespace
}  // namespace rc2

std::string Rc2ArchivedElement(const OvRc2MagicBox& box) {
    return rc2::BoxAttributes("OvRc2MagicBox", box) + " outfitType=\"" + std::to_string(box.outfitType()) +
           "\" infitType=\"" + std::to_string(box.infitType()) + "\"/>";
}

std::string Rc2ArchivedElement(const OvRc2MagicLine& line) {
    return rc2::BoxAttributes("OvRc2MagicLine", line) + " lineType=\"" + std::to_string(line.lineType()) +
           "\" fitType=\"" + std::to_string(line.fitType()) + "\" offset=\"" + rc2::Number(line.offset(), 9) +
           "\"/>";
}

void Rc2RegisterInterfaceClasses() {
    auto& registry = orvel::ui::ClassRegistry::shared();
    ClassInfo box{"OvRc2MagicBox",
                  "Box",
                  [] { return std::make_shared<OvRc2MagicBox>(OvRc2MagicBox::Archived{}); },
                  {},
                  {}};
    box.attributes = {
        {"outfitType", rc2::Integer(&OvRc2MagicBox::setOutfitType)},
        {"infitType", rc2::Integer(&OvRc2MagicBox::setInfitType)},
        {"boxType",
         rc2::FileLook("boxType", [](orvel::ui::Box& to,
                                     const orvel::ui::Box& from) { to.Box::setBoxType(from.boxType()); })},
        {"borderType", rc2::FileLook("borderType",
                                     [](orvel::ui::Box& to, const orvel::ui::Box& from) {
                                         // The Box:: qualifier calls the base setter directly; a
                                         // plain call could end in the magic box's own setter,
                                         // which refuses the change.
                                         to.Box::setBorderType(from.borderType());
                                     })},
        {"titlePosition", rc2::FileLook("titlePosition",
                                        [](orvel::ui::Box& to, const orvel::ui::Box& from) {
                                            to.Box::setTitlePosition(from.titlePosition());
                                        })},
    };
    registry.add(std::move(box));

    ClassInfo line{"OvRc2MagicLine",
                   "Box",
                   [] { return std::make_shared<OvRc2MagicLine>(OvRc2MagicLine::Archived{}); },
                   {},
                   {}};
    line.attributes = {
        {"lineType", rc2::Integer(&OvRc2MagicLine::setLineType)},
        {"fitType", rc2::Integer(&OvRc2MagicLine::setFitType)},
        {"offset",
         [](Object& object, const std::string& text, LoadContext&) -> rc2::Error {
             // The offset is a float: a larger number has no value there.
             const auto value = orvel::ui::attributes::number(text);
             // Converting a double beyond float range is undefined behaviour, so a value such as
             // 1e39 is reported as an error before the cast.
             if (!value || std::fabs(*value) > FLT_MAX) return "expected a number, found \"" + text + "\"";
             dynamic_cast<OvRc2MagicLine&>(object).setOffset(static_cast<float>(*value));
             return std::nullopt;
         }},
    };
    registry.add(std::move(line));
}
