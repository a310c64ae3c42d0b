// Page 1200: the TCP/IP part of the edit profile: an address obtained automatically, or a fixed
// address and mask with an optional gateway and DNS server. Next stays off until every address in
// use is complete; a mask is suggested from the address class and checked again on Next.
#pragma once

#include <memory>
#include <string>

#include "LMPageViewController.h"
#include "PageIdentifiers.h"
#include "TcpipSettings.h"
#include "orvel/ui/text_field.h"

namespace lumetra {

class TCPIPSettingsViewController : public LMPageViewController, public orvel::ui::TextFieldDelegate {
public:
    static constexpr int kIdentifier = pages::kTcpipSettings;
    TCPIPSettingsViewController();
    ~TCPIPSettingsViewController() override;
    std::string className() const override { return "TCPIPSettingsViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageWillLoad(LMMainWindowController& controller) override;
    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    bool shouldLeaveToNextPage(int identifier) override;
    bool keepsTestament() const override { return true; }
    orvel::ui::PropertyValue testament() override;
    void setTestament(const orvel::ui::PropertyValue* kept) override;
    std::map<std::string, Outlet> outlets() override;

    bool obtainAddressAutomatically() const { return settings_.automatic; }
    void setObtainAddressAutomatically(bool on);
    bool gatewayEnabled() const { return settings_.gateway; }
    void setGatewayEnabled(bool on);
    bool dnsEnabled() const { return settings_.dns; }
    void setDnsEnabled(bool on);
    const std::string& ipAddress() const { return settings_.address; }
    void setIpAddress(std::string text) { setAddress("ipAddress", settings_.address, std::move(text)); }
    const std::string& subnetMask() const { return settings_.mask; }
    void setSubnetMask(std::string text) { setAddress("subnetMask", settings_.mask, std::move(text)); }
    const std::string& gatewayAddress() const { return settings_.gatewayAddress; }
    void setGatewayAddress(std::string text) {
        setAddress("gatewayAddress", settings_.gatewayAddress, std::move(text));
    }
    const std::string& dnsAddress() const { return settings_.dnsAddress; }
    void setDnsAddress(std::string text) { setAddress("dnsAddress", settings_.dnsAddress, std::move(text)); }
    const std::string& errorDescription() const { return errorDescription_; }

    // Sets Next (FTP page for an FTP profile, else the summary) when every address in use is
    // complete; false, with Next off, otherwise.
    bool checkNextPageValidation();

    void controlTextDidChange(orvel::ui::TextField& field) override;
    void controlTextDidEndEditing(orvel::ui::TextField& field, orvel::ui::TextMovement movement) override;

private:
    void setAddress(const char* key, std::string& member, std::string text);
    void setErrorDescription(std::string text) {
        changeMember("errorDescription", errorDescription_, std::move(text));
    }
    void fillFromProfile();
    void show(const TcpipSettings& shown);
    void detachFields();

    std::shared_ptr<orvel::ui::View> labelContainer_;
    std::shared_ptr<orvel::ui::View> controlContainer_;
    TcpipSettings settings_;
    std::string errorDescription_;
    bool isNext_ = false;
};

}  // namespace lumetra
