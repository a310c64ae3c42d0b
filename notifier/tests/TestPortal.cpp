/*
 * Builds feed and outline texts and publishes them through a local nginx server. Rss10 and
 * PortalOutline only return strings; Serve writes such a text below the server's document folder,
 * and Requests counts afterwards what was fetched from it. The outline's feed links start with
 * "@/", which Serve turns into the server's address, so an outline has to pass through Serve
 * before its links lead anywhere.
 */
#include "TestPortal.h"

#include <chrono>
#include <fstream>

namespace qn::test {

// The texts are joined in as they stand, with no escaping: a title has to be valid in element
// text, in an attribute and in a link, and a rule may not contain "--", which XML forbids inside a
// comment.
std::string Rss10(const std::vector<FeedItem>& items) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
        "xmlns=\"http://purl.org/rss/1.0/\"\n"
        " xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "<channel rdf:about=\"http://portal/\"><title>Notices</title><link>http://portal/</link>"
        "<description>Notices</description></channel>\n";
    for (const FeedItem& item : items) {
        text += "<item rdf:about=\"http://portal/" + item.title + "\"><title>" + item.title +
                "</title><link>http://portal/" + item.title + "</link><description>About " + item.title +
                "</description><dc:date>" + item.date + "</dc:date>";
        // Rules are written as comments inside the item element, which ties each one to its item.
        for (const std::string& rule : item.rules) text += "<!-- " + rule + " -->";
        text += "</item>\n";
    }
    return text + "</rdf:RDF>\n";
}

FeedItem Firmware(int day, const std::string& os) {
    return {
        "Camera " + std::to_string(day), "2013-05-0" + std::to_string(day) + "T10:00:00Z", {"os = " + os}};
}

std::string PortalOutline(const std::vector<OutlineProduct>& products) {
    std::string text =
        "<?xml version=\"1.0\"?>\n<opml version=\"1.0\"><head><title>Portal</title></head><body>\n";
    std::string category;
    for (const OutlineProduct& product : products) {
        // Only a change from the product before opens a new outline. Categories A, A, B, A give
        // three of them: A with two products, B with one, and A again with one.
        if (product.category != category) {
            if (!category.empty()) text += "</outline>\n";
            category = product.category;
            text += "<outline title=\"Category\" text=\"" + category + "\">\n";
        }
        const std::string link = " xmlUrl=\"@/" + product.feed + "\"";
        text += "  <outline title=\"Product Name\" text=\"" + product.name + "\"";
        // Without a region the product's own element carries the link; with one, the link moves
        // down to the language element.
        if (product.region.empty()) {
            text += link + "/>\n";
            continue;
        }
        text += ">\n    <outline title=\"Region\" text=\"" + product.region + "\">\n" +
                "      <outline title=\"Language\" text=\"" + product.language + "\"" + link + "/>\n" +
                "    </outline>\n  </outline>\n";
    }
    if (!category.empty()) text += "</outline>\n";
    return text + "</body></opml>\n";
}

void TestPortal::Serve(const std::string& name, const std::string& text) const {
    std::string served = text;
    const std::string base = server_.url("/");
    // The search goes on behind the inserted address, so replaced text is never scanned again.
    for (std::size_t at = 0; (at = served.find("@/", at)) != std::string::npos; at += base.size())
        served.replace(at, 2, base);
    const std::filesystem::path file = server_.html() / name;
    std::filesystem::create_directories(file.parent_path());
    // This has to be asked before the stream below creates the file, or a first version would
    // count as a changed one.
    const bool changed = std::filesystem::exists(file);
    // The unnamed stream closes at the end of this statement, so no late write can disturb the
    // modification time set below.
    std::ofstream(file) << served;
    // A first version is older than any analysis of it; a changed one is newer than every analysis,
    // so nginx's If-Modified-Since answer never depends on the second a test runs in.
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(file,
                                     changed ? now + std::chrono::hours(1) : now - std::chrono::hours(1));
}

std::size_t TestPortal::Requests(const std::string& path) const {
    std::size_t count = 0;
    // The prefix has to end at the "|" separator, so "/feed" does not count a request for
    // "/feed2".
    for (const std::string& line : server_.accessLog()) count += line.rfind(path + "|", 0) == 0;
    return count;
}

}  // namespace qn::test
