// A downloaded document must make the library fetch or read nothing it names.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "FeedFixture.h"
#include "WaitFor.h"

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

// nginx on a loopback port of its own, logging every request it gets.
class LoopbackWebServer {
public:
    explicit LoopbackWebServer(const std::filesystem::path& folder) : folder_(folder) {
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) Start(FreePort());
    }
    ~LoopbackWebServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    uint16_t port() const { return port_; }
    bool running() const { return pid_ > 0; }
    std::filesystem::path accessLog() const { return folder_ / "access.log"; }

    // One GET of `path`; true when the server answered.
    bool Get(const std::string& path) const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port_);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool answered = false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
            answered = ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size());
            char reply[512];
            answered = answered && ::read(fd, reply, sizeof reply) > 0;
        }
        ::close(fd);
        return answered;
    }
    size_t LoggedRequests() const {
        std::ifstream log(accessLog());
        size_t lines = 0;
        for (std::string line; std::getline(log, line);) ++lines;
        return lines;
    }

private:
    static uint16_t FreePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

    void Start(uint16_t port) {
        port_ = port;
        std::filesystem::create_directories(folder_ / "www");
        std::ofstream(folder_ / "www" / "rss-0.91.dtd") << "<!ENTITY fetched \"FETCHED-FROM-SERVER\">\n";
        const std::string f = folder_.string();
        std::ofstream(folder_ / "nginx.conf")
            << "daemon off; master_process off; pid " << f << "/nginx.pid; error_log " << f << "/error.log;\n"
            << "events {}\nhttp {\n access_log " << f << "/access.log;\n"
            << " client_body_temp_path " << f << "/body; proxy_temp_path " << f << "/proxy;\n"
            << " fastcgi_temp_path " << f << "/fastcgi; uwsgi_temp_path " << f << "/uwsgi; scgi_temp_path "
            << f << "/scgi;\n server { listen 127.0.0.1:" << port << "; root " << f << "/www; }\n}\n";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execl("/usr/sbin/nginx", "nginx", "-p", f.c_str(), "-c", (f + "/nginx.conf").c_str(), nullptr);
            ::_exit(127);
        }
        // Exactly one request answered: the test counts the log's lines from it on.
        bool exited = false;
        const bool answered = waitFor([&] {
            exited = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
            return exited || Get("/ready");
        });
        if (!answered || exited) {
            if (!exited) {
                ::kill(pid_, SIGTERM);
                ::waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
        }
    }

    std::filesystem::path folder_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

TEST_F(SafeLoading, ARemoteDtdIsNeverFetched) {
    LoopbackWebServer server(folder_.folder("nginx"));
    ASSERT_TRUE(server.running()) << "nginx did not start";
    ASSERT_TRUE(waitFor([&] { return server.LoggedRequests() == 1; }));
    const size_t before = 1;

    std::ifstream sample("/usr/share/doc/libxml-rss-perl/examples/0.91/fm.rdf");
    std::stringstream text;
    text << sample.rdbuf();
    std::string document = text.str();
    const std::string remote = "http://www.rssboard.org/rss-0.91.dtd";
    const size_t at = document.find(remote);
    ASSERT_NE(at, std::string::npos);
    document.replace(at, remote.size(),
                     "http://127.0.0.1:" + std::to_string(server.port()) + "/rss-0.91.dtd");
    document.replace(document.find("<title>freshmeat.net</title>"), 28, "<title>&fetched;</title>");

    Q7R3Content* content = Analyze(document, "fm.rdf");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(EverythingIn(*content->GetXmlFile()).find("FETCHED"), std::string::npos);
    // A request after ours: had the library fetched, its line would stand before this one.
    ASSERT_TRUE(server.Get("/after"));
    ASSERT_TRUE(waitFor([&] { return server.LoggedRequests() >= before + 1; }));
    EXPECT_EQ(server.LoggedRequests(), before + 1);
}

}  // namespace
}  // namespace ovrss_test
