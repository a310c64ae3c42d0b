/*
 * Runs three groups of checks: turning paths into file specifications and back, the version text,
 * and moving or inspecting views through AppKitX. The specification tests work on real files in a
 * temporary folder and pass one FSSpec from call to call, changing its parent, its name or the
 * folder on disk to see when it stops resolving. The AppKitX tests share a fixture that gives each
 * test its own run loop, application and two views without a superview. They follow ownership with
 * weak pointers, and read the responder chain from captured standard error.
 */
#include "Borrin/Edition1Members.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <orvel/ui/application.h>
#include <orvel/ui/window.h>

#include "StandardError.h"
#include "TempFolder.h"

namespace borrin {
namespace {

namespace fs = std::filesystem;

// The temporary stream is destroyed at the end of the statement, so the file is closed and holds
// its one byte before the caller goes on.
void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

TEST(FileSpecifications, ASpecMadeHereNamesItsItemAgain) {
    orvel::test::TempFolder folder{"borrin-fsspec"};
    const fs::path file = folder / "photo.jpg";
    Touch(file);
    // Specs resolve to canonical paths, so the expected value is made canonical too. The plain
    // path could differ if the temporary folder is itself reached through a symbolic link.
    const fs::path canonical = fs::canonical(file);

    FSSpec fromUrl;
    ASSERT_TRUE(CFURLGetFSSpec(&file, &fromUrl));
    EXPECT_EQ(fromUrl.name, "photo.jpg");
    EXPECT_EQ(fromUrl, orvel::specificationOf(file.string()));
    EXPECT_EQ(CFURLCreateFromFSSpec(&fromUrl), canonical);

    FSSpec fromString;
    ASSERT_TRUE(FoundationX::getFSSpec(file.string(), &fromString));
    EXPECT_EQ(fromString, fromUrl);
    EXPECT_EQ(FoundationX::initWithFSSpec(&fromString), canonical.string());
    EXPECT_EQ(FoundationX::stringWithFSSpec(&fromString), canonical.string());

    // Another item of a folder met before is found too; the root names itself.
    Touch(folder / "other.jpg");
    // The copy keeps the parent of photo.jpg and changes only the name. No call made a spec for
    // other.jpg, so resolving it has to join the remembered folder with the new name.
    FSSpec other = fromUrl;
    other.name = "other.jpg";
    EXPECT_EQ(CFURLCreateFromFSSpec(&other), fs::canonical(folder / "other.jpg"));
    FSSpec root;
    ASSERT_TRUE(FoundationX::getFSSpec("/", &root));
    EXPECT_EQ(FoundationX::initWithFSSpec(&root), "/");
}

TEST(FileSpecifications, UnknownGoneOrEscapingSpecsGiveNothing) {
    orvel::test::TempFolder folder{"borrin-fsspec"};
    fs::create_directory(folder / "inner");
    const fs::path file = folder / "inner" / "a.txt";
    Touch(file);
    FSSpec spec;
    ASSERT_TRUE(CFURLGetFSSpec(&file, &spec));

    struct Case {
        const char* name;
        FSSpec spec;
    };
    FSSpec unknownFolder = spec;
    // The shifted number stands for a parent that no earlier call gave out, while the name stays
    // that of a real file.
    unknownFolder.parent += 7777;
    std::vector<Case> cases{{"a folder never met", unknownFolder}};
    // "../inner/a.txt" would lead back to the existing file if it were simply joined to the
    // folder, so it must be refused for its form. "missing.txt" is well formed and fails because
    // nothing is there.
    for (const char* name : {"", ".", "..", "../inner/a.txt", "missing.txt"}) {
        FSSpec changed = spec;
        changed.name = name;
        cases.push_back({name, changed});
    }
    FSSpec tooLong = spec;
    tooLong.name = std::string(64, 'n');
    cases.push_back({"64 bytes", tooLong});
    for (const auto& c : cases) {
        EXPECT_EQ(CFURLCreateFromFSSpec(&c.spec), std::nullopt) << c.name;
        EXPECT_EQ(FoundationX::initWithFSSpec(&c.spec), std::nullopt) << c.name;
    }
    EXPECT_EQ(CFURLCreateFromFSSpec(nullptr), std::nullopt);
    EXPECT_EQ(FoundationX::initWithFSSpec(nullptr), std::nullopt);

    // A folder put in the place of the remembered one is not it.
    fs::rename(folder / "inner", folder / "moved");
    // The path of the spec exists again after these steps, but its folder is a different one.
    // Going by path text alone would find the new a.txt, so the folder's identity has to count.
    fs::create_directory(folder / "inner");
    Touch(folder / "inner" / "a.txt");
    EXPECT_EQ(CFURLCreateFromFSSpec(&spec), std::nullopt);

    const fs::path missing = folder / "missing";
    EXPECT_FALSE(CFURLGetFSSpec(&missing, &spec));
    EXPECT_FALSE(CFURLGetFSSpec(nullptr, &spec));
    // The file exists again at this point, which leaves the null output as the reason for the
    // refusal. The same holds for moved/a.txt below.
    EXPECT_FALSE(CFURLGetFSSpec(&file, nullptr));
    EXPECT_FALSE(FoundationX::getFSSpec(missing.string(), &spec));
    EXPECT_FALSE(FoundationX::getFSSpec((folder / "moved" / "a.txt").string(), nullptr));
}

TEST(Edition1Version, TheVersionTextStaysInTheBinary) {
    EXPECT_STREQ(edition1::info(), "@(#)Borrin v1.0 (2006-03-31)");
    std::ifstream self("/proc/self/exe", std::ios::binary);
    std::ostringstream read;
    read << self.rdbuf();
    const std::string bytes = read.str();
    // The added '\0' is part of the searched text, so a match must end where a C string ends and
    // not run on into more characters.
    EXPECT_NE(bytes.find(std::string("@(#)Borrin v1.0 (2006-03-31)") + '\0'), std::string::npos);
}

class AppKitXTest : public ::testing::Test {
protected:
    // Must stay above app: members are built in the order of their declaration, and app is given
    // this loop when it is built.
    orvel::RunLoop loop;
    orvel::ui::Application app{loop};
    std::shared_ptr<orvel::ui::View> first =
        std::make_shared<orvel::ui::View>(orvel::ui::Rect{0, 0, 100, 100});
    std::shared_ptr<orvel::ui::View> second =
        std::make_shared<orvel::ui::View>(orvel::ui::Rect{0, 0, 100, 100});
};

TEST_F(AppKitXTest, AViewOutOfEveryHierarchyStaysAliveUntilUsedAgain) {
    auto inner = std::make_shared<orvel::ui::View>(orvel::ui::Rect{1, 1, 10, 10});
    first->addSubview(inner);
    // A weak pointer sees whether the view lives without keeping it alive. Once inner is reset,
    // the hold of first is the one left, so the counts below show exactly who owns the view.
    const std::weak_ptr<orvel::ui::View> watch = inner;
    orvel::ui::View* view = inner.get();
    inner.reset();

    EXPECT_TRUE(AppKitX::unuseFromSuperview(view));
    // An assertion that ends the test, because the lines below use the raw pointer and it would
    // dangle if the view had died.
    ASSERT_FALSE(watch.expired()) << "kept alive while out of every hierarchy";
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_FALSE(AppKitX::unuseFromSuperview(view));

    EXPECT_TRUE(AppKitX::useInView(view, second.get()));
    EXPECT_EQ(view->superview(), second.get());
    // One is the hold of second. If the hold taken by unuseFromSuperview were kept as well, the
    // count would be 2 and the view would outlive its parent.
    EXPECT_EQ(watch.use_count(), 1) << "the extra hold is let go";

    // Already inside the parent, at any depth: nothing changes.
    EXPECT_FALSE(AppKitX::useInView(view, second.get()));
    first->addSubview(second);
    // The nesting is now first, second, view. The view already lies inside first two levels down,
    // so it stays under second and is not pulled up.
    EXPECT_FALSE(AppKitX::useInView(view, first.get()));
    EXPECT_EQ(view->superview(), second.get());
    // A parent inside the view would make a loop.
    EXPECT_FALSE(AppKitX::useInView(first.get(), view));

    // Still in a superview: moved, nothing let go.
    auto third = std::make_shared<orvel::ui::View>();
    EXPECT_TRUE(AppKitX::useInView(view, third.get()));
    EXPECT_EQ(view->superview(), third.get());
    EXPECT_EQ(watch.use_count(), 1);
    // third holds the view alone, so dropping third destroys both. The raw pointer must not be
    // used after this.
    third.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(AppKitXTest, NullOrUnheldViewsAreRefused) {
    EXPECT_FALSE(AppKitX::unuseFromSuperview(nullptr));
    // first has no superview to be taken out of, which is refused just like null.
    EXPECT_FALSE(AppKitX::unuseFromSuperview(first.get()));
    EXPECT_FALSE(AppKitX::useInView(nullptr, first.get()));
    EXPECT_FALSE(AppKitX::useInView(first.get(), nullptr));
    EXPECT_FALSE(AppKitX::useInView(first.get(), second.get())) << "no one here holds it";
    EXPECT_EQ(second->subviews().size(), 0u);
}

TEST_F(AppKitXTest, TheCurrentDocumentIsTheToolkits) {
    EXPECT_EQ(AppKitX::current(), nullptr);
    auto document = std::make_shared<orvel::ui::Document>();
    auto window = std::make_shared<orvel::ui::Window>();
    document->addWindow(window);
    orvel::ui::DocumentController::shared().addDocument(document);
    window->makeKeyAndOrderFront();
    EXPECT_EQ(AppKitX::current(), document);
    // The window is still alive and was made key, yet its document no longer counts once the
    // controller has let it go.
    orvel::ui::DocumentController::shared().removeDocument(*document);
    EXPECT_EQ(AppKitX::current(), nullptr);
}

TEST_F(AppKitXTest, TheResponderChainGoesToTheSystemLog) {
    auto window = std::make_shared<orvel::ui::Window>();
    // Puts the view inside a window, so that the chain has a window to go on to after the view.
    window->contentView()->addSubview(first);
    const std::string lines = StandardErrorOf([&] { AppKitX::logResponderChain(first.get()); });
    const auto at = [&](const std::string& text) { return lines.find(text); };
    char address[32];
    // Formats the address so that the log line can be tied to this very view and not to some other
    // one.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(first.get()));
    ASSERT_NE(at("---------------------- ResponderChain ----------------------\n"), std::string::npos)
        << lines;
    EXPECT_LT(at("---------------------- ResponderChain"), at(std::string("]: <View: ") + address + ">\n"))
        << lines;
    // The offsets must rise from heading to view to window. A missing view line gives npos, the
    // largest offset, and fails here.
    EXPECT_LT(at(std::string("]: <View: ") + address + ">\n"), at("]: <Window: 0x")) << lines;
    EXPECT_NE(at("__________logResponderChain "), std::string::npos);

    // With no responder the heading is still written, but no entry follows it.
    const std::string none = StandardErrorOf([] { AppKitX::logResponderChain(nullptr); });
    EXPECT_NE(none.find("ResponderChain"), std::string::npos);
    EXPECT_EQ(none.find("]: <"), std::string::npos);
}

}  // namespace
}  // namespace borrin
