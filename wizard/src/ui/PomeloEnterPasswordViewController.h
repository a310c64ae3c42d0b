// Page 2210: page 2010 on the easy-setup road. An accepted password leads to page 2250; one whose
// configuration cannot be read then ends on page 2310, as page 2200 ends.
#pragma once

#include "PageIdentifiers.h"
#include "PairingEnterPasswordViewController.h"

namespace lumetra {

class PomeloEnterPasswordViewController : public PairingEnterPasswordViewController {
public:
    static constexpr int kIdentifier = pages::kEasySetupEnterPassword;
    PomeloEnterPasswordViewController();
    std::string className() const override { return "PomeloEnterPasswordViewController"; }
    int identifier() const override { return kIdentifier; }

protected:
    int pageAfterAcceptedPassword() const override { return pages::kEasySetupGetAdapter; }
    void configurationUnread() override;
};

}  // namespace lumetra
