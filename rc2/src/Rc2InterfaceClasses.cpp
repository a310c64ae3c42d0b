#include "Rc2/Rc2InterfaceClasses.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "Rc2/OvRc2MagicBox.h"
#include "Rc2/OvRc2MagicLine.h"
#include "orvel/ui/class_registry.h"

using orvel::ui::ClassInfo;
using orvel::ui::LoadContext;
using orvel::ui::Object;

namespace {

using Error = std::optional<std::string>;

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
        orvel::ui::Box read;
        const auto* plain = orvel::ui::ClassRegistry::shared().attribute("Box", attribute);
        if (auto error = (*plain)(read, text, context)) return error;
        copy(dynamic_cast<orvel::ui::Box&>(object), read);
        return std::nullopt;
    };
}

}  // namespace

void Rc2RegisterInterfaceClasses() {
    auto& registry = orvel::ui::ClassRegistry::shared();
    ClassInfo box{"OvRc2MagicBox",
                  "Box",
                  [] { return std::make_shared<OvRc2MagicBox>(OvRc2MagicBox::Archived{}); },
                  {},
                  {}};
    box.attributes = {
        {"outfitType", Integer(&OvRc2MagicBox::setOutfitType)},
        {"infitType", Integer(&OvRc2MagicBox::setInfitType)},
        {"boxType",
         FileLook("boxType", [](orvel::ui::Box& to,
                                const orvel::ui::Box& from) { to.Box::setBoxType(from.boxType()); })},
        {"borderType", FileLook("borderType",
                                [](orvel::ui::Box& to, const orvel::ui::Box& from) {
                                    to.Box::setBorderType(from.borderType());
                                })},
        {"titlePosition", FileLook("titlePosition",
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
        {"lineType", Integer(&OvRc2MagicLine::setLineType)},
        {"fitType", Integer(&OvRc2MagicLine::setFitType)},
        {"offset",
         [](Object& object, const std::string& text, LoadContext&) -> Error {
             // The offset is a float: a larger number has no value there.
             const auto value = orvel::ui::attributes::number(text);
             if (!value || std::fabs(*value) > FLT_MAX) return "expected a number, found \"" + text + "\"";
             dynamic_cast<OvRc2MagicLine&>(object).setOffset(static_cast<float>(*value));
             return std::nullopt;
         }},
    };
    registry.add(std::move(line));
}
