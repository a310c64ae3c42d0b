// The notifier's test portal: nginx on 127.0.0.1 serving an outline that leads to software and
// firmware feeds in RSS 1.0, with the access log to count what was fetched.
#pragma once

#include <string>
#include <vector>

#include "NginxServer.h"

namespace qn::test {

// One item of a test feed: its texts and its rule comments.
struct FeedItem {
    std::string title;
    std::string date;
    std::vector<std::string> rules;
};

std::string Rss10(const std::vector<FeedItem>& items);

// "Camera <day>", dated the day of May 2013, for one system.
FeedItem Firmware(int day, const std::string& os = "Macintosh");

// One product of the outline: its category, its name and the feed it links to; with a region and
// language it sits below outlines of those, as the portal files localised feeds.
struct OutlineProduct {
    std::string category;
    std::string name;
    std::string feed;
    std::string region = {};
    std::string language = {};
};

// The portal's outline of the products, one category outline for each run of the same category.
std::string PortalOutline(const std::vector<OutlineProduct>& products);

class TestPortal {
public:
    // Writes a file of the portal; "@/" in the text stands for the server's address. A file served
    // again counts as changed since every earlier load.
    void Serve(const std::string& name, const std::string& text) const;
    std::string Url(const std::string& path) const { return server_.url(path); }
    // How many requests of the access log asked for the path.
    std::size_t Requests(const std::string& path) const;
    // One line per request: "uri|status|range|if-modified-since|user-agent".
    std::vector<std::string> AccessLog() const { return server_.accessLog(); }

private:
    kondra::test::NginxServer server_;
};

}  // namespace qn::test
