// One run of Tepsy put together: the toolkit's application, Tepsy's application base, the delegate
// and the panel loaded from the bundle, ready to launch (the program adds the screen, tests a
// driver).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "TPYAppController.h"
#include "TPYApplication.h"
#include "orvel/bundle.h"
#include "orvel/ui/application.h"

namespace tepsy {

class TepsySession {
public:
    // Nothing, with the reason logged, when the panel's interface file does not load.
    static std::unique_ptr<TepsySession> make(const orvel::Bundle& bundle, std::string defaultLocalization,
                                              OptionType option, LaunchTransfer transfer);

    orvel::ui::Application& app() { return app_; }
    TPYApplication& application() { return application_; }
    TPYAppController& controller() { return *controller_; }

private:
    TepsySession(const orvel::Bundle& bundle, std::string defaultLocalization, OptionType option,
                 LaunchTransfer transfer);

    orvel::ui::Application app_;
    TPYApplication application_;
    std::shared_ptr<TPYAppController> controller_;
};

}  // namespace tepsy
