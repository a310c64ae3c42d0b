// The load controller as the feed window's list reads it.
#pragma once

#include "QNFeedList.h"
#include "QNRSSProcessController.h"

namespace qn {

// Lets the list depend on the QNFeedLoadSource interface instead of the controller itself. It
// keeps no state: each call is passed straight on, so the list sees the controller's values of
// that moment.
class QNLoadControllerSource : public QNFeedLoadSource {
public:
    // Only a reference is stored; the controller must outlive this object.
    explicit QNLoadControllerSource(QNRSSProcessController& controller) : controller_(controller) {}

    const std::vector<orvel::Value::Dictionary>& loadedItems() const override {
        return controller_.loadedItems();
    }
    const std::map<std::string, std::vector<orvel::Value::Dictionary>>& loadedFirmwareItems() const override {
        return controller_.loadedFirmwareItems();
    }
    std::uint64_t firmwareCategoryCount() const override { return controller_.firmwareCategoryCount(); }
    bool isFirmwareEnabled() const override { return controller_.isFirmwareEnabled(); }
    bool hasSelfFeed() const override { return controller_.hasSelfFeed(); }
    QNErrorMessageType errorMessage() const override { return controller_.errorMessage(); }
    bool nowLoading() const override { return controller_.nowLoading(); }
    // The load type goes on unchecked; QNLoadItems.h names the values 1 and 2.
    void startLoadItems(std::int32_t loadType) override { controller_.startLoadItems(loadType); }
    void cancelLoadItems() override { controller_.cancelLoadItems(); }
    double progressMaxValue() const override { return controller_.progressMaxValue(); }
    double progressCurrentValue() const override { return controller_.progressCurrentValue(); }
    // These are the controller's own signals, so a listener connected here hears loads started
    // elsewhere too.
    QNLoadNotices& notices() override { return controller_.notices(); }

private:
    QNRSSProcessController& controller_;
};

}  // namespace qn
