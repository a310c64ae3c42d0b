// nginx on 127.0.0.1 with a private configuration, as the real peer of the module's tests: it
// serves a folder, answers ranges (or not), redirects, limits its rate where asked, and logs what
// each request carried (Range, If-Modified-Since, User-Agent).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "TestProcess.h"

namespace kondra::test {

class NginxServer {
public:
    // With `tls`, it speaks HTTPS with a self-signed certificate made for the test.
    explicit NginxServer(bool tls = false);
    ~NginxServer();

    std::string url(const std::string& path) const;
    int port() const { return m_port; }
    const std::filesystem::path& html() const { return m_html; }
    // One line per request: "uri|status|range|if-modified-since|user-agent|connection" ("-" for
    // none; the connection is nginx's serial number of the connection that carried it).
    std::vector<std::string> accessLog() const;

private:
    orvel::test::TempFolder m_root{"kondra-nginx"};
    std::filesystem::path m_html;
    bool m_tls;
    int m_port = 0;
    std::unique_ptr<TestProcess> m_nginx;
};

}  // namespace kondra::test
