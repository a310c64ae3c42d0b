// Putting one run of Tepsy together.
#include "TepsySession.h"

#include "orvel/log.h"
#include "orvel/ui/interface_file.h"

namespace tepsy {

// The controller keeps a reference to application_, so application_ must stay declared before
// controller_ in the class: members are built in that order and destroyed in reverse.
TepsySession::TepsySession(const orvel::Bundle& bundle, std::string defaultLocalization, OptionType option,
                           LaunchTransfer transfer)
    : application_(bundle, std::move(defaultLocalization), option),
      controller_(std::make_shared<TPYAppController>(application_, std::move(transfer))) {
    app_.setMainBundle(bundle);
    app_.setDelegate(controller_);
}

std::unique_ptr<TepsySession> TepsySession::make(const orvel::Bundle& bundle, std::string defaultLocalization,
                                                 OptionType option, LaunchTransfer transfer) {
    TPYAlert::registerInterfaceClass();
    // Plain new, because std::make_unique cannot reach the private constructor.
    std::unique_ptr<TepsySession> session(
        new TepsySession(bundle, std::move(defaultLocalization), option, std::move(transfer)));
    const auto loaded = orvel::ui::loadInterfaceNamed(bundle, "TPYAlert", session->controller_.get());
    // The load can succeed and still leave the controller without a panel, so both are checked;
    // past this point alert() is not null, which interfaceDidLoad() and the tests rely on.
    if (!loaded || !session->controller_->alert()) {
        orvel::logFormatted(orvel::LogLevel::Error, "<!> cannot load the panel: %s", loaded.error.c_str());
        return nullptr;
    }
    session->application_.awake();
    session->controller_->interfaceDidLoad();
    return session;
}

}  // namespace tepsy
