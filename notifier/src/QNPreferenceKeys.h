// Keys of the notifier's settings dictionary, its other user defaults and its notifications.
#pragma once

#include <string_view>

#include "orvel/notice.h"
#include "orvel/value.h"

namespace qn {

// These texts are the names under which values are stored, so they must stay as they are, spaces
// and capitals included: a changed text no longer finds what was saved under the old one.
inline constexpr std::string_view QNPref_Preferences = "Preferences";
inline constexpr std::string_view QNPref_AppRegion = "AppRegion";
inline constexpr std::string_view QNPref_AppLanguage = "AppLanguage";
inline constexpr std::string_view QNPref_AutoConnectionEnabled = "Auto Connection Enabled";
inline constexpr std::string_view QNPref_AutoConnectionInterval = "Auto Connection Interval";
inline constexpr std::string_view QNPref_InformationAfterLoginEnabled = "Information After Login Enabled";
inline constexpr std::string_view QNPref_InformationAfterLoginInterval = "Information After Login Interval";
// Separate from the login pair above, so the delay after an app's launch can be set independently
// of the one after log-in.
inline constexpr std::string_view QNPref_InformationAfterAppLaunchedEnabled =
    "Information After AppLaunched Enabled";
inline constexpr std::string_view QNPref_InformationAfterAppLaunchedInterval =
    "Information After AppLaunched Interval";
inline constexpr std::string_view QNPref_LastConnectDate = "Last Connect Date";
inline constexpr std::string_view QNPref_FirmwareEnabled = "Firmware Enabled";
inline constexpr std::string_view QNPref_FirmwareCategoryCount = "Firmware Category Count";
inline constexpr std::string_view QNPref_FirmwareCategoryList = "Firmware Category List";
inline constexpr std::string_view QNPref_FirmCategory_Name = "Name";
inline constexpr std::string_view QNPref_FirmCategory_IsDisplay = "IsDisplay";
inline constexpr std::string_view QNPref_FeedSortMarks = "Feed Sort Marks";
inline constexpr std::string_view QNPref_FeedLastItems = "Feed Last Items";
inline constexpr std::string_view QNPref_FeedLastSelected = "Feed Last Selected Items";
inline constexpr std::string_view QNPref_LastSelectedTabIndex = "Last Selected Preferences Tab";
inline constexpr std::string_view QNPref_ServiceEnd = "Service End";
// The system version text under which the login item was last added. QNLoginItemIsDue takes a
// missing value as never added.
inline constexpr std::string_view QNPref_AddedLoginItem = "Added Login Item";
inline constexpr std::string_view QNPref_PortalURL = "Portal URL";
inline constexpr std::string_view QNPref_VerboseLog = "_isVerboseLog";

// In seconds: 24 * 60 * 60 = 86400.
inline constexpr double QNTimeInterval_1Day = 86400.0;

// Carries no arguments, so a receiver has to read the new date itself; post it after the date has
// been stored.
inline constexpr orvel::Notice<> QNAppLastConnectDateDidChangeNotification{
    "QNAppLastConnectDateDidCahngeNotification"};
// What the ticker showed when the user clicked it (empty when it showed nothing).
struct QNTickerClick {
    // Held by value, so the clicked item stays intact when the ticker moves on to the next one.
    orvel::Value::Dictionary item;
};
// Like the notice above it has no arguments; the language has to be looked up by the receiver.
inline constexpr orvel::Notice<> QNAppPreferenceLanguageDidChangeNotification{
    "QNAppPreferenceLanguageDidCahngeNotification"};

// Constant resources of the bundle.
inline constexpr std::string_view QNResource_Application = "Application.plist";
// A bare file name, not a path; QNBundleResources takes such a name together with a key, as the
// category sort values show.
inline constexpr std::string_view QNResource_Preferences = "Preferences.plist";
inline constexpr std::string_view QNResource_Feed = "Feed.plist";
inline constexpr std::string_view QNResource_Version = "Version.plist";

}  // namespace qn
