// The process-wide objects, seen from a program that is the code of a bundle laid out like the
// notifier's; the user's folders lie under a temporary root (the test environment).
#include <gtest/gtest.h>
#include <unistd.h>

#include "QNApplication.h"
#include "QNRSSCache.h"
#include "orvel/bundle.h"
#include "orvel/paths.h"
#include "orvel/plist.h"
#include "orvel/processes.h"
#include "orvel/standard_user_defaults.h"

namespace qn {
namespace {

TEST(SharedObjects, OneApplicationOverThisProgramsBundleAndTheSharedDefaults) {
    QNApplication* application = QNApplication::sharedApplication();
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(QNApplication::sharedApplication(), application);
    // The expected bundle is found from the executable's own path, not asked of the application,
    // so the path comparison below has a value to test against that the application did not
    // supply.
    const auto bundle = orvel::bundleOfExecutable(orvel::ownExecutable());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(application->resources().bundle().path(), bundle->path());
    // Addresses are compared, not contents: a second defaults object holding equal values would
    // fail here.
    EXPECT_EQ(&application->userDefaults(), orvel::standardUserDefaults());
    // The bundle's registered defaults fill the settings.
    EXPECT_EQ(application->preferences().at("Auto Connection Interval").toInt64(), 7);

    // This changes the dictionary in place. The test looks for the change on disk only after
    // savePreferences has returned true.
    application->preferences().insert_or_assign("Firmware Enabled", true);
    ASSERT_TRUE(application->savePreferences());
    const auto folders = orvel::paths::userFolders(::geteuid());
    ASSERT_TRUE(folders);
    // Reading the property list itself, not the defaults object, proves that the setting reached
    // the disk; a value held only in memory would not pass. The settings sit one level down, under
    // "Preferences".
    const auto saved = orvel::readPlistFile(folders->preferences / "com.orvel.quillon2.plist");
    ASSERT_TRUE(saved) << saved.error;
    const orvel::Value* settings = saved.value->find("Preferences");
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(settings->find("Firmware Enabled"), nullptr);
    EXPECT_EQ(settings->find("Firmware Enabled")->toBool(), true);
}

TEST(SharedObjects, MainBundleResourcesAreTheApplications) {
    QNBundleResources* resources = QNBundleResources::mainBundleResources();
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(QNBundleResources::mainBundleResources(), resources);
    EXPECT_EQ(&QNApplication::sharedApplication()->resources(), resources);
    // The static shortcut must hand out the very dictionary that the shared resources hold, so the
    // two pointers are compared further down; a second parsed copy would fail.
    const orvel::Value::Dictionary* application =
        QNBundleResources::mainConstantDictionary("Application.plist");
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(application, resources->dictionaryForConstantResource("Application.plist"));
    EXPECT_NE(application->find("CacheFolderPath"), application->end());
    // An absent list gives null, not an empty dictionary, so callers have to test the pointer
    // before using it.
    EXPECT_EQ(QNBundleResources::mainConstantDictionary("Missing.plist"), nullptr);
    const orvel::ui::Image* icon = QNBundleResources::mainImageForGraphicResource("ListIconRead.png");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon, resources->imageForGraphicResource("ListIconRead.png"));
    // This name climbs out of the pictures' folder to a list that was loaded above, and the
    // picture lookup has to answer null for it.
    EXPECT_EQ(QNBundleResources::mainImageForGraphicResource("../Constants/Application.plist"), nullptr);
}

TEST(SharedObjects, OneCacheInThisUsersCacheFolderSavedWithTheApplicationsDefaults) {
    QNRSSCache* cache = QNRSSCache::sharedRSSCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(QNRSSCache::sharedRSSCache(), cache);
    const auto folders = orvel::paths::userFolders(::geteuid());
    ASSERT_TRUE(folders);
    EXPECT_EQ(cache->cacheFolderPath(), folders->cache / "Orvel" / "Orvel Quillon 2");

    // The entry is edited through the returned pointer, so what is saved below is the cache's own
    // dictionary and not a copy.
    orvel::Value::Dictionary* item = cache->itemInfoForTitle("Firmware 1.1", true);
    ASSERT_NE(item, nullptr);
    item->insert_or_assign("Clicked", true);
    // The order matters: the defaults are read only after finishSaving has reported that the save
    // is complete.
    cache->saveToFile();
    ASSERT_TRUE(cache->finishSaving());
    // Looking through the application's defaults, not through the cache, shows that both objects
    // work on one store, where the cache keeps its entries under "Items".
    const auto items = QNApplication::sharedApplication()->userDefaults().value("Items");
    ASSERT_TRUE(items);
    EXPECT_NE(items->find("Firmware 1.1"), nullptr);
}

}  // namespace
}  // namespace qn
