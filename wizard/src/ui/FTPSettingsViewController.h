// Page 1300: the FTP part of an FTP upload profile: server, port and path, a login or anonymous,
// an optional proxy, passive mode and, where the adapter offers it, the server type. Next stays
// off until the entries are complete.
#pragma once

#include <memory>
#include <string>

#include "FtpSettings.h"
#include "LMPageViewController.h"
#include "PageIdentifiers.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui {
class PopUpButton;
class View;
}  // namespace orvel::ui

namespace lumetra {

class FTPSettingsViewController : public LMPageViewController, public orvel::ui::TextFieldDelegate {
public:
    static constexpr int kIdentifier = pages::kFtpSettings;
    static constexpr int kSftpServerType = 1;
    FTPSettingsViewController();
    ~FTPSettingsViewController() override;
    std::string className() const override { return "FTPSettingsViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageWillLoad(LMMainWindowController& controller) override;
    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    bool shouldLeaveToNextPage(int identifier) override;
    std::map<std::string, Outlet> outlets() override;
    std::map<std::string, orvel::ui::Action> actions() override;

    const std::string& text(int tag) const;
    void setText(int tag, std::string text);
    int ftpServerType() const { return settings_.sftp ? kSftpServerType : 0; }
    void setFtpServerType(int type);
    bool anonymousLoginEnabled() const { return settings_.anonymous; }
    void setAnonymousLoginEnabled(bool on);
    bool ftpProxyEnabled() const { return settings_.proxy; }
    void setFtpProxyEnabled(bool on);
    bool passiveModeEnabled() const { return settings_.passive; }
    void setPassiveModeEnabled(bool on);
    bool serverTypeSelectionEnabled() const { return serverTypeSelectable_; }

    bool checkNextPageValidation();
    void controlTextDidChange(orvel::ui::TextField& field) override;

private:
    void detachFields();

    std::shared_ptr<orvel::ui::View> labelContainer_;
    std::shared_ptr<orvel::ui::View> controlContainer_;
    std::shared_ptr<orvel::ui::PopUpButton> serverTypePopUp_;
    std::shared_ptr<orvel::ui::TextField> serverField_;
    FtpSettings settings_;
    bool serverTypeSelectable_ = false;
};

}  // namespace lumetra
