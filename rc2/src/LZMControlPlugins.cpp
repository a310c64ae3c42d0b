// Controls and the inner objects they hand on: cells, menus, segments, items, header cells.
#include "LZMPlugins.h"
#include "Rc2/OvPluginHost.h"
#include "orvel/ui/cell.h"
#include "orvel/ui/combo_box.h"
#include "orvel/ui/matrix.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/segmented_control.h"
#include "orvel/ui/system_version.h"
#include "orvel/ui/table_view.h"

using orvel::ui::Object;

namespace rc2 {

bool OvRc2LZMControlPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::Control*>(&object) != nullptr;
}

// The view part runs first, and its failure keeps the cell from being visited. The cell goes back
// to the host that called, so it is handled as an object of its own; a control without a cell
// returns the view part's status.
std::int32_t OvRc2LZMControlPlugin::executeWithObject(Object& object, OvPluginHost& sender,
                                                      OvContextInfo* contextInfo) {
    const std::int32_t result = OvRc2LZMViewPlugin::executeWithObject(object, sender, contextInfo);
    if (Rc2Failed(result)) return result;
    if (const auto cell = dynamic_cast<orvel::ui::Control&>(object).cell()) {
        return sender.handleWithObject(*cell, contextInfo);
    }
    return result;
}

bool OvRc2LZMTextFieldPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::TextField*>(&object) != nullptr;
}

std::int32_t OvRc2LZMTextFieldPlugin::executeWithObject(Object& object, OvPluginHost& sender,
                                                        OvContextInfo* contextInfo) {
    return OvRc2LZMControlPlugin::executeWithObject(object, sender, contextInfo);
}

bool OvRc2LZMComboBoxPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::ComboBox*>(&object) != nullptr;
}

// The field and its cell are handled before the list, and a failure there leaves the items as they
// were.
std::int32_t OvRc2LZMComboBoxPlugin::executeWithObject(Object& object, OvPluginHost& sender,
                                                       OvContextInfo* contextInfo) {
    const std::int32_t result = OvRc2LZMTextFieldPlugin::executeWithObject(object, sender, contextInfo);
    auto& combo = dynamic_cast<orvel::ui::ComboBox&>(object);
    // A data source's values are the application's own, not texts of the interface.
    if (Rc2Failed(result) || combo.usesDataSource()) return result;
    // Counts down without letting the unsigned index pass zero: three items are visited as 2, 1,
    // 0, and an empty list is not entered.
    for (std::size_t index = combo.numberOfItems(); index-- > 0;) {
        // Taken as a string of its own before the item is removed, so the text outlives it.
        const std::string value = combo.itemObjectValueAt(index).toString();
        combo.removeItemAt(index);
        // Goes back in at the same index, so order and count are kept. The new value is always a
        // string, even if the old one was of another kind.
        combo.insertItemWithObjectValue(orvel::ui::PropertyValue(localized(value, contextInfo)), index);
    }
    return result;
}

bool OvRc2LZMPopUpButtonPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::PopUpButton*>(&object) != nullptr;
}

// Does not call the control plug-in, so the cell is not handed on; the tool tip has to be
// translated here for that reason.
std::int32_t OvRc2LZMPopUpButtonPlugin::executeWithObject(Object& object, OvPluginHost& sender,
                                                          OvContextInfo* contextInfo) {
    auto& popUp = dynamic_cast<orvel::ui::PopUpButton&>(object);
    // The cell shows the chosen item, which the menu already translates.
    popUp.setToolTip(localized(popUp.toolTip(), contextInfo));
    // A button without a menu counts as success.
    if (const auto menu = popUp.menu()) {
        const std::int32_t result = sender.handleWithObject(*menu, contextInfo);
        if (Rc2Failed(result)) return result;
    }
    return kRc2Success;
}

bool OvRc2LZMSegmentedControlPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::SegmentedControl*>(&object) != nullptr &&
           orvel::ui::systemVersion() > 0x102F;
}

// The control part, including the cell, must succeed before any segment is touched. A failure in
// one segment's menu ends the loop, with the earlier labels already translated.
std::int32_t OvRc2LZMSegmentedControlPlugin::executeWithObject(Object& object, OvPluginHost& sender,
                                                               OvContextInfo* contextInfo) {
    std::int32_t result = OvRc2LZMControlPlugin::executeWithObject(object, sender, contextInfo);
    if (Rc2Failed(result)) return result;
    auto& segmented = dynamic_cast<orvel::ui::SegmentedControl&>(object);
    for (std::size_t i = 0; i < segmented.segmentCount(); ++i) {
        // An empty label stays empty, since `localized` returns such text as it is.
        segmented.setLabel(localized(segmented.labelForSegment(i), contextInfo), i);
        // Segments need not have a menu; one that is there goes through the host like any other
        // object.
        if (const auto menu = segmented.menuForSegment(i)) {
            result = sender.handleWithObject(*menu, contextInfo);
            if (Rc2Failed(result)) return result;
        }
    }
    return result;
}

bool OvRc2LZMMatrixPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::Matrix*>(&object) != nullptr;
}

// Hands on each cell in turn in place of the single cell a control has, and does not run the
// control plug-in. A matrix without cells returns success.
std::int32_t OvRc2LZMMatrixPlugin::executeWithObject(Object& object, OvPluginHost& sender,
                                                     OvContextInfo* contextInfo) {
    auto& matrix = dynamic_cast<orvel::ui::Matrix&>(object);
    std::int32_t result = kRc2Success;
    // A copy: the cells stay alive whatever an inner plug-in does to the matrix.
    const auto cells = matrix.cells();
    for (const auto& cell : cells) {
        result = sender.handleWithObject(*cell, contextInfo);
        if (Rc2Failed(result)) return result;
        // The matrix holds the tool tips, with the cell as the key, so handing the cell to the
        // host does not reach them.
        matrix.setToolTipForCell(localized(matrix.toolTipForCell(*cell), contextInfo), *cell);
    }
    return result;
}

bool OvRc2LZMFormPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::Form*>(&object) != nullptr;
}

// The matrix plug-in makes the first pass over the same cells and must succeed before the second
// begins. If "A" translates to "B" and "B" to "C", a text "A" handled in both passes ends as "C".
std::int32_t OvRc2LZMFormPlugin::executeWithObject(Object& object, OvPluginHost& sender,
                                                   OvContextInfo* contextInfo) {
    std::int32_t result = OvRc2LZMMatrixPlugin::executeWithObject(object, sender, contextInfo);
    if (Rc2Failed(result)) return result;
    auto& form = dynamic_cast<orvel::ui::Form&>(object);
    // A second pass over the cells, as forms have always been treated: a translation that is
    // itself a key is translated once more.
    const auto cells = form.cells();
    for (const auto& cell : cells) {
        result = sender.handleWithObject(*cell, contextInfo);
        if (Rc2Failed(result)) return result;
        // A cell without a value is passed over, so it does not end up holding a string.
        if (!cell->objectValue().isNone()) {
            cell->setObjectValue(orvel::ui::PropertyValue(localized(cell->stringValue(), contextInfo)));
        }
        form.setToolTipForCell(localized(form.toolTipForCell(*cell), contextInfo), *cell);
    }
    return result;
}

bool OvRc2LZMTableViewPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::TableView*>(&object) != nullptr;
}

// Column headers are not part of the table's own cell, so they are visited separately once the
// control part has succeeded.
std::int32_t OvRc2LZMTableViewPlugin::executeWithObject(Object& object, OvPluginHost& sender,
                                                        OvContextInfo* contextInfo) {
    std::int32_t result = OvRc2LZMControlPlugin::executeWithObject(object, sender, contextInfo);
    if (Rc2Failed(result)) return result;
    const auto columns = dynamic_cast<orvel::ui::TableView&>(object).tableColumns();
    for (const auto& column : columns) {
        // A column may lack a header cell and is then skipped; a header that fails ends the loop
        // before the remaining columns.
        if (const auto header = column->headerCell()) {
            result = sender.handleWithObject(*header, contextInfo);
            if (Rc2Failed(result)) return result;
        }
    }
    return result;
}

}  // namespace rc2
