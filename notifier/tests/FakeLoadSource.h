// A load controller whose last load a test sets, and which emits the load notices on request.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "QNFeedList.h"
#include "QNLoadItems.h"
#include "QNLoadNotices.h"

namespace qn::test {

// The overrides hand back the public fields as they stand, the items, firmware and notices by
// reference, so a test changes an answer by changing a field. A caller that keeps one of those
// references sees later changes too.
struct FakeLoadSource : QNFeedLoadSource {
    std::vector<orvel::Value::Dictionary> items;
    std::map<std::string, std::vector<orvel::Value::Dictionary>> firmware;
    std::uint64_t limit = QNFirmwareCategoryCountAll;
    bool firmwareEnabled = true, selfFeed = false, loading = false;
    QNErrorMessageType error = QNErrorMessage_None;
    double maxValue = 0, currentValue = 0;
    // One entry for each startLoadItems call, in call order. Starting only records the type: it
    // neither sets loading nor sends a notice, which is left to Begin and End.
    std::vector<std::int32_t> started;
    int cancelled = 0;
    QNLoadNotices loadNotices;

    const std::vector<orvel::Value::Dictionary>& loadedItems() const override { return items; }
    const std::map<std::string, std::vector<orvel::Value::Dictionary>>& loadedFirmwareItems() const override {
        return firmware;
    }
    std::uint64_t firmwareCategoryCount() const override { return limit; }
    bool isFirmwareEnabled() const override { return firmwareEnabled; }
    bool hasSelfFeed() const override { return selfFeed; }
    QNErrorMessageType errorMessage() const override { return error; }
    bool nowLoading() const override { return loading; }
    void startLoadItems(std::int32_t loadType) override { started.push_back(loadType); }
    void cancelLoadItems() override { ++cancelled; }
    double progressMaxValue() const override { return maxValue; }
    double progressCurrentValue() const override { return currentValue; }
    QNLoadNotices& notices() override { return loadNotices; }

    // The flag changes before the notice goes out, so a receiver that asks nowLoading() during it
    // gets true.
    void Begin() {
        loading = true;
        loadNotices.willStartLoadItems.emit();
    }
    // Set items, firmware and error before this call, since receivers may read them during the
    // notice.
    void End() {
        loading = false;
        loadNotices.didEndLoadItems.emit();
    }
};

}  // namespace qn::test
