// Page 1400: the edit profile as a read-only table of field names and values, in sections, before
// it is stored. Secrets show as bullets; heading and spacer rows span the table.
#pragma once

#include <memory>
#include <vector>

#include "LMPageViewController.h"
#include "LMTableView.h"
#include "PageIdentifiers.h"
#include "ProfileSummary.h"

namespace lumetra {

class ProfileInformationViewController : public LMPageViewController,
                                         public orvel::ui::TableDataSource,
                                         public orvel::ui::TableDelegate,
                                         public LMTableViewSpanDelegate {
public:
    static constexpr int kIdentifier = pages::kSummary;
    ProfileInformationViewController() : LMPageViewController("ProfileInformation") {}
    ~ProfileInformationViewController() override;
    std::string className() const override { return "ProfileInformationViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageWillLoad(LMMainWindowController& controller) override;
    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;

    const std::vector<SummaryRow>& data() const { return data_; }

    std::size_t numberOfRows(const orvel::ui::TableView&) const override { return data_.size(); }
    orvel::ui::PropertyValue objectValue(const orvel::ui::TableView&, const orvel::ui::TableColumn& column,
                                         std::size_t row) const override;
    bool isColumnSpanRow(const LMTableView&, std::size_t row) const override;
    bool shouldSelectRow(orvel::ui::TableView&, std::size_t row) override;

private:
    void detachTable();
    // Each column as wide as its widest value.
    void fitColumns(orvel::ui::TableView& table) const;
    // The last column takes what the others leave of the table's width.
    void fillWithLastColumn(orvel::ui::TableView& table) const;

    std::vector<SummaryRow> data_;
    orvel::ui::TableView* table_ = nullptr;
};

}  // namespace lumetra
