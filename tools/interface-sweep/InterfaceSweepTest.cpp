// Every label, button, check box and pop-up of every interface file the build ships, on the screen
// through the GTK backend, in English and in a long-text language, at the desktop's font
// resolutions a large-text setting gives: GTK's minimum size fits the model's frame (a long text is
// cut, the control never grows over its neighbours), GTK lays each text out as wide as the model
// measures it, in English GTK cuts no text, a screen reader names every control a person can use,
// and the window lies in the screen's work area. Each window is kept as a screenshot in
// build/screens/sweep.
#include <gtest/gtest.h>
#include "TestPlaces.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "LMTableView.h"
#include "Rc2/OvRc2Additions.h"
#include "Rc2/Rc2InterfaceClasses.h"
#include "Rc2/Rc2LocalizedStringSearch.h"
#include "ShippedInterfaces.h"
#include "TPYAlert.h"
#include "gtk_test_support.h"
#include "orvel/bundle.h"
#include "orvel/ui/application.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/view.h"
#include "orvel/ui/window.h"
#include "ui/QNInterfaceClasses.h"
#include "ui/QNTableView.h"

namespace sweep {
namespace {

namespace fs = std::filesystem;
namespace support = orvel::ui::gtk::support;
using Faults = std::vector<std::string>;

// The programs' own classes, registered as each program registers them before loading its files.
void RegisterProgramsClasses(const std::vector<ShippedInterface>& files) {
    static std::vector<std::unique_ptr<qn::QNBundleResources>> notifierResources;
    Rc2RegisterInterfaceClasses();
    lumetra::LMTableView::registerInterfaceClass();
    tepsy::TPYAlert::registerInterfaceClass();
    for (const auto& shipped : files) {
        if (shipped.bundle.filename() != "Orvel Quillon 2.app" || !notifierResources.empty()) continue;
        notifierResources.push_back(
            std::make_unique<qn::QNBundleResources>(*orvel::Bundle::open(shipped.bundle)));
        qn::QNRegisterInterfaceClasses(*notifierResources.back());
        qn::QNTableView::registerInterfaceClass();
    }
}

// Everything a file holds is judged, also what its program shows only in some states.
void ShowAll(orvel::ui::View& view) {
    view.setHidden(false);
    for (const auto& subview : view.subviews()) ShowAll(*subview);
}

// Rows in place of a program's for a table the file leaves without them, so that the judge of
// tables sees the text at the table's row height and font.
class SampleRows : public orvel::ui::TableDataSource {
public:
    std::size_t numberOfRows(const orvel::ui::TableView&) const override { return 3; }
    orvel::ui::PropertyValue objectValue(const orvel::ui::TableView&, const orvel::ui::TableColumn&,
                                         std::size_t) const override {
        return orvel::ui::PropertyValue("Sample Xg");
    }
};

void FillTables(orvel::ui::View& view, SampleRows& rows) {
    if (auto* table = dynamic_cast<orvel::ui::TableView*>(&view); table && !table->dataSource()) {
        table->setDataSource(&rows);
        table->reloadData();
    }
    for (const auto& subview : view.subviews()) FillTables(*subview, rows);
}

// A text the program gives a label or button when it shows it (a printer's name), in its place.
void FillEmptyTexts(orvel::ui::View& view) {
    if (auto* label = dynamic_cast<orvel::ui::TextField*>(&view);
        label && !label->isEditable() && label->stringValue().empty())
        label->setStringValue("Sample Xg");
    if (auto* button = dynamic_cast<orvel::ui::Button*>(&view);
        button && !dynamic_cast<orvel::ui::PopUpButton*>(&view) && button->title().empty() &&
        !button->image())
        button->setTitle("Sample Xg");
    for (const auto& subview : view.subviews()) FillEmptyTexts(*subview);
}

// A file's top-level windows, and its top-level views each in a window of its own size.
std::vector<std::shared_ptr<orvel::ui::Window>> WindowsOf(const orvel::ui::Interface& loaded) {
    std::vector<std::shared_ptr<orvel::ui::Window>> windows;
    for (const auto& object : loaded.topLevel) {
        if (auto window = std::dynamic_pointer_cast<orvel::ui::Window>(object)) {
            windows.push_back(window);
        } else if (auto view = std::dynamic_pointer_cast<orvel::ui::View>(object)) {
            auto holder = std::make_shared<orvel::ui::Window>(orvel::ui::Rect{{0, 0}, view->frame().size});
            view->setFrameOrigin({0, 0});
            holder->setContentView(view);
            windows.push_back(holder);
        }
    }
    return windows;
}

// How the run shows the windows, for the screenshots' names: the layout's scale in percent, GDK's
// own scale and the screen's size.
std::string ShownAt(const orvel::ui::gtk::WindowMirror& mirror) {
    GdkScreen* screen = gtk_widget_get_screen(mirror.gtkWindow());
    GdkWindow* root = gdk_screen_get_root_window(screen);
    return "-at" + std::to_string(std::lround(orvel::ui::gtk::layoutScale() * 100)) + "x" +
           std::to_string(gtk_widget_get_scale_factor(mirror.gtkWindow())) + "-" +
           std::to_string(gdk_window_get_width(root)) + "x" + std::to_string(gdk_window_get_height(root));
}

struct Language {
    const char* name;
    std::function<std::string(const orvel::StringsTable&, const std::string&)> text;
    bool textsWhole;  // every text must show whole (the frames were made for these texts)
};

class ShippedInterfaceFiles : public ::testing::TestWithParam<std::tuple<Language, int>> {
protected:
    ShippedInterfaceFiles() : app(orvel::RunLoop::main()) { orvel::ui::gtk::joinRunLoop(); }
    ~ShippedInterfaceFiles() override { orvel::RunLoop::main().setOutsidePollSource(nullptr); }
    orvel::ui::Application app;
};

TEST_P(ShippedInterfaceFiles, FitTheirFramesOnTheScreen) {
    const Language& language = std::get<0>(GetParam());
    const int dpi = std::get<1>(GetParam());
    const support::DesktopSettings desktop(dpi);
    const auto files = ShippedInterfaces(fs::path(orvel::test::stageFolder()) / "lib" / "orvel");
    // The wizard's pages and the notifier's windows at least.
    ASSERT_GE(files.size(), 20u);
    RegisterProgramsClasses(files);
    const fs::path screens = support::screensDir() / "sweep";
    fs::create_directories(screens);
    for (const auto& shipped : files) {
        SCOPED_TRACE(shipped.file.string());
        const orvel::StringsTable texts = EnglishTexts(shipped.bundle);
        const Rc2ScopedStringLookup lookup([&](const std::optional<std::string>& key, const char*,
                                               const orvel::Bundle*) -> std::optional<std::string> {
            if (!key) return std::nullopt;
            return language.text(texts, *key);
        });
        SampleRows sampleRows;  // outlives the tables that show it
        auto loaded = LoadLayout(shipped.file);
        ASSERT_TRUE(loaded) << loaded.error;
        int index = 0;
        for (const auto& window : WindowsOf(*loaded.interface)) {
            ASSERT_EQ(rc2KeyToValueWithOperation(*window, kRc2OperationLocalize), kRc2Success);
            ShowAll(*window->contentView());
            FillTables(*window->contentView(), sampleRows);
            orvel::ui::gtk::WindowMirror mirror(*window);
            mirror.show();
            support::waitUntilShown(mirror);
            const std::string name = shipped.bundle.stem().string() + "-" + shipped.file.stem().string() +
                                     (index++ ? "-" + std::to_string(index) : "") + "-" + language.name +
                                     ShownAt(mirror);
            EXPECT_TRUE(mirror.snapshot().savePng(screens / (name + ".png")));
            // What a person sees of it: the part of the window the screen shows.
            EXPECT_TRUE(support::screenArea(mirror.gtkWindow()).savePng(screens / (name + "-screen.png")));
            const orvel::ui::View& content = *window->contentView();
            EXPECT_EQ(support::oversizedMinimums(mirror, content), Faults{}) << name;
            EXPECT_EQ(support::mismeasuredTexts(mirror, content), Faults{}) << name;
            EXPECT_EQ(support::misplacedWidgets(mirror, content), Faults{}) << name;
            EXPECT_EQ(support::outsideWorkArea(mirror), Faults{}) << name;
            if (language.textsWhole) {
                EXPECT_EQ(support::cutTexts(mirror, content), Faults{}) << name;
            }
            FillEmptyTexts(*window->contentView());
            mirror.refresh();
            EXPECT_EQ(support::unnamedControls(mirror, content), Faults{}) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedInterfaceFiles,
                         ::testing::Combine(::testing::Values(Language{"en", EnglishText, true},
                                                              Language{"long",
                                                                       [](const orvel::StringsTable& texts,
                                                                          const std::string& key) {
                                                                           return LongText(
                                                                               EnglishText(texts, key));
                                                                       },
                                                                       false}),
                                            ::testing::Values(96, 120, 144)),
                         [](const ::testing::TestParamInfo<std::tuple<Language, int>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "dpi";
                         });

}  // namespace
}  // namespace sweep
