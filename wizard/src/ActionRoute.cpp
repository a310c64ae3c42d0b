/*
 * Works out where the wizard goes next from plain values, without changing the controller.
 * adapterReach condenses the controller's state into two flags, actionRoute uses them to pick a
 * tag's page or the connection page before it, and loadingStep turns each answer into another
 * index or a page.
 */
#include "ActionRoute.h"

#include "Adapter/AdapterController.h"
#include "PageIdentifiers.h"

namespace lumetra {

namespace {

struct ActionTarget {
    int page;
    const char* helpKey;
    bool needsAdapter;
};

std::optional<ActionTarget> actionTarget(int tag, bool allProfilesLoaded) {
    switch (tag) {
        case kProfilesActionTag:
            return ActionTarget{allProfilesLoaded ? pages::kSelectProfile : pages::kLoadingProfiles,
                                "ADD_EDIT_PROFILE_EXPLANATION", true};
        case kPasswordActionTag:
            return ActionTarget{pages::kChangePassword, "CHANGE_PASSWORD_EXPLANATION", true};
        case kPrinterActionTag:
            return ActionTarget{pages::kSelectPrinter, "SETUP_PRINTER_EXPLANATION", false};
        case kFolderActionTag:
            return ActionTarget{pages::kDestinationFolder, "SETUP_FOLDER_EXPLANATION", false};
        default:
            return std::nullopt;
    }
}

}  // namespace

AdapterReach adapterReach(const AdapterController& session) {
    const ResponderCfg* cfg = session.responderCfg();
    const bool connected = session.hasCamera() && cfg;
    // The configuration is dereferenced only when connected holds, which includes its not being
    // null.
    return {connected, connected && cfg->profileCount == session.profiles().size()};
}

ActionRoute actionRoute(int tag, const AdapterReach& reach) {
    const auto target = actionTarget(tag, reach.allProfilesLoaded);
    if (!target) return {};
    if (!target->needsAdapter) return {target->helpKey, target->page, std::nullopt};
    // Unconnected, the password action gives kConnectCamera as next and kChangePassword as
    // forward.
    return {target->helpKey, reach.connected ? target->page : pages::kConnectCamera, target->page};
}

LoadingStep loadingStep(std::optional<int> answeredIndex, std::uint32_t profileCount,
                        std::uint32_t maxProfiles, bool imported) {
    if (!answeredIndex) {
        if (profileCount > 0) return {0, std::nullopt};
        // An empty adapter has room for an imported profile.
        return {std::nullopt, imported ? pages::kProfileName : pages::kSelectProfile};
    }
    // Without this, -1 would wrap to 0 after the + 1 below and start the reading again.
    if (*answeredIndex < 0) return {};
    // With three profiles, answer 1 asks for index 2, and answer 2 is the last and leads to a
    // page.
    if (static_cast<std::uint32_t>(*answeredIndex) + 1 < profileCount)
        return {*answeredIndex + 1, std::nullopt};
    if (!imported) return {std::nullopt, pages::kSelectProfile};
    return {std::nullopt, profileCount < maxProfiles ? pages::kProfileName : pages::kResult};
}

}  // namespace lumetra
