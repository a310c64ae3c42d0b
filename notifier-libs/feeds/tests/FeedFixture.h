// Feed files written into a temporary folder and analysed, with the library's log lines kept.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OvRSSLib/Q7R3Base.h"
#include "TempFolder.h"

namespace ovrss_test {

using namespace Q7R3RSSLib;

std::string Std(const Q7R3String& text);
// The lines of every string vector, joined with "|" for short comparisons.
std::string Joined(const Q7R3StringVector& lines);

class FeedFixture : public ::testing::Test {
protected:
    FeedFixture();
    ~FeedFixture() override;

    Q7R3String Write(const std::string& name, const std::string& text);
    // Analyses one document written under `name`; null when it was not parsed.
    Q7R3Content* Analyze(const std::string& text, const std::string& name = "document.xml");
    FeedContent* Feed(const std::string& text);
    OpmlContent* Opml(const std::string& text);

    orvel::test::TempFolder folder_{"ovrsslib"};
    Q7R3Base base_;
    std::vector<std::string> logged_;
};

// An RSS 1.0 document around `body`.
std::string Rss10(const std::string& body);

}  // namespace ovrss_test
