// A downloaded document must make the library fetch or read nothing it names.
#include <arpa/inet.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <string_view>

#include "FeedFixture.h"
#include "FileText.h"
#include "NginxServer.h"
#include "WaitFor.h"
#include "orvel/unique_fd.h"

namespace ovrss_test {
namespace {

using SafeLoading = FeedFixture;

// Every name and value of the tree, so that a test can look for text that must not be there.
std::string EverythingIn(Q7R3XmlFile& file) {
    auto* root = dynamic_cast<Q7R3XmlElement*>(file.GetRootElement());
    std::string all;
    if (root == nullptr) return all;
    Q7R3XmlNodeList* nodes = root->GetElementsByTagName("*");
    for (long index = 0; nodes && index < nodes->GetLength(); ++index) {
        all += Std(nodes->GetItem(index)->GetName()) + "=" + Std(nodes->GetItem(index)->GetValue()) + "\n";
    }
    return all;
}

TEST_F(SafeLoading, EntitiesOfLocalDtdsNeverReachTheTree) {
    const auto dtd =
        folder_.file("secret.dtd",
                     "<!ENTITY secret \"TOP-SECRET-TEXT\">\n<!ATTLIST r leaked CDATA \"TOP-SECRET-TEXT\">\n");
    const std::string documents[] = {
        "<!DOCTYPE r SYSTEM \"file://" + dtd.string() + "\"><r><t>&secret;</t><u>x&secret;y</u></r>",
        "<!DOCTYPE r SYSTEM \"secret.dtd\"><r><t>&secret;</t></r>",
        "<!DOCTYPE r [<!ENTITY % ext SYSTEM \"file://" + dtd.string() + "\"> %ext;]><r><t>&secret;</t></r>",
        "<!DOCTYPE r [<!ENTITY inner SYSTEM \"file://" + dtd.string() + "\">]><r><t>&inner;</t></r>",
    };
    for (const std::string& document : documents) {
        Q7R3XmlFile file;
        if (file.LoadFile(Write("doc.xml", document))) {
            const std::string everything = EverythingIn(file);
            EXPECT_EQ(everything.find("TOP-SECRET"), std::string::npos) << document << "\n" << everything;
        }
    }
    // The first document still reads, entity references left out.
    Q7R3XmlFile file;
    ASSERT_TRUE(file.LoadFile(Write("doc.xml", documents[0])));
    auto* root = dynamic_cast<Q7R3XmlElement*>(file.GetRootElement());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Std(root->GetAttribute("leaked")), "");
    EXPECT_EQ(Std(root->GetElementsByTagName("u")->GetItem(0)->GetFirstChild()->GetNextSibling()->GetValue()),
              "y");
}

// A feed's records are built while it is read, not from a loaded tree: the same refusals hold.
TEST_F(SafeLoading, AFeedTakesNothingFromTheDtdsItNames) {
    const auto dtd = folder_.file("secret.dtd", "<!ENTITY secret \"TOP-SECRET-TEXT\">\n");
    const std::string doctypes[] = {
        "<!DOCTYPE rdf:RDF SYSTEM \"file://" + dtd.string() + "\">",
        "<!DOCTYPE rdf:RDF [<!ENTITY % ext SYSTEM \"file://" + dtd.string() + "\"> %ext;]>",
        "<!DOCTYPE rdf:RDF [<!ENTITY inner SYSTEM \"file://" + dtd.string() + "\">]>",
    };
    int read = 0;
    for (const std::string& doctype : doctypes) {
        std::string document =
            Rss10("<channel><title>a&secret;b</title></channel><item><title>&inner;</title></item>");
        document.insert(document.find("<rdf:RDF"), doctype);
        FeedContent* feed = Feed(document);
        if (feed == nullptr || feed->GetChannels().empty()) continue;  // refused: nothing read either
        ++read;
        Channel& channel = feed->GetChannels()[0];
        std::string all = Std(channel.GetTitle());
        for (Item& item : channel.GetChildItems()) all += Std(item.GetTitle());
        EXPECT_EQ(all.find("TOP-SECRET"), std::string::npos) << doctype;
    }
    EXPECT_GT(read, 0);  // the references are left out, the feed still reads
}

// One GET from the server on 127.0.0.1; true when an HTTP answer came. Each step is bounded, so a
// server that never answers fails the test instead of holding it up.
bool Get(int port, const std::string& path) {
    const orvel::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const timeval limit{.tv_sec = 20, .tv_usec = 0};
    if (!socket || ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0 ||
        ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (::write(socket.get(), request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        return false;
    }
    char reply[16] = {};
    const ssize_t got = ::read(socket.get(), reply, sizeof reply - 1);
    return got > 0 && std::string_view(reply, static_cast<size_t>(got)).starts_with("HTTP/1.");
}

TEST_F(SafeLoading, ARemoteDtdIsNeverFetched) {
    // The server's socket is bound before nginx starts, so no other program can take its port.
    kondra::test::NginxServer server;
    std::ofstream(server.html() / "rss-0.91.dtd") << "<!ENTITY fetched \"FETCHED-FROM-SERVER\">\n";

    std::string document = orvel::test::fileText("/usr/share/doc/libxml-rss-perl/examples/0.91/fm.rdf");
    const std::string remote = "http://www.rssboard.org/rss-0.91.dtd";
    const size_t at = document.find(remote);
    ASSERT_NE(at, std::string::npos);
    document.replace(at, remote.size(), server.url("/rss-0.91.dtd"));
    document.replace(document.find("<title>freshmeat.net</title>"), 28, "<title>&fetched;</title>");

    Q7R3Content* content = Analyze(document, "fm.rdf");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(EverythingIn(*content->GetXmlFile()).find("FETCHED"), std::string::npos);
    // A request after ours: had the library fetched, its line would stand before this one.
    ASSERT_TRUE(Get(server.port(), "/after"));
    const auto afterLogged = [&] {
        const auto log = server.accessLog();
        return !log.empty() && log.back().starts_with("/after|");
    };
    ASSERT_TRUE(waitFor(afterLogged));
    EXPECT_EQ(server.accessLog().size(), 1u);
}

void CountHostError(void* context, xmlErrorPtr) { ++*static_cast<int*>(context); }

// A host that set its own libxml2 error handler keeps it after the library has read a document:
// the streamed feed, the tree read after it, either one failing.
TEST_F(SafeLoading, TheHostsErrorHandlerOutlivesEveryLoad) {
    const std::string documents[] = {
        Rss10("<item rdf:about=\"x\"><title>t</title></item>"),
        "<rss version=\"2.0\"><channel><title>t</title>",
        "<opml version=\"1.0\"><body><outline text=\"a\"/></body></opml>",
        "<opml><body>",
    };
    int hostErrors = 0;
    xmlSetStructuredErrorFunc(&hostErrors, CountHostError);
    for (const std::string& document : documents) {
        Analyze(document);
        EXPECT_EQ(xmlStructuredError, &CountHostError) << document;
        EXPECT_EQ(xmlStructuredErrorContext, &hostErrors) << document;
    }
    EXPECT_EQ(hostErrors, 0);
    xmlFreeDoc(xmlReadMemory("<r>", 3, "host.xml", nullptr, XML_PARSE_NONET));
    EXPECT_GT(hostErrors, 0);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
}

}  // namespace
}  // namespace ovrss_test
