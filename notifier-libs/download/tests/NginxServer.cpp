/*
 * Starts a real nginx for one test object and stops it with that object. The constructor works in
 * a fixed order: folders, a listening socket, an optional certificate, the configuration text, and
 * last the process, which inherits the socket. The port is known before nginx starts, so it can be
 * written into the configuration and into the addresses handed to tests. Afterwards the tests talk
 * to the server over the network and read its access log from the temporary folder.
 */
#include "NginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "orvel/unique_fd.h"

namespace kondra::test {
namespace {

// The longest redirect chain: a request for /hop/9 is redirected nine times before /hop/0 serves
// data.bin.
constexpr int kHops = 9;

std::string UserName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "root";
}

}  // namespace

NginxServer::NginxServer(bool tls) : m_tls(tls) {
    const auto& root = m_root.path();
    m_html = m_root.folder("html");
    // These must exist before nginx starts, because the configuration places its pid file, logs
    // and temporary paths in them.
    for (const char* folder : {"logs", "tmp"}) m_root.folder(folder);

    // The socket is ours, bound to a port the system chose, and handed to nginx as its own.
    orvel::UniqueFd listener(::socket(AF_INET, SOCK_STREAM, 0));
    // The zeroed address leaves the port at 0, which asks the kernel for a free one; getsockname
    // then reads back the choice. As the socket already listens, a client that connects before
    // nginx is ready waits in the backlog instead of being refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!listener || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 64) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("nginx: no socket on 127.0.0.1");
    m_port = ntohs(address.sin_port);

    std::string tlsLines;
    // The certificate and key must be on disk before nginx reads its configuration. Without TLS
    // the extra lines stay empty and the server block is plain HTTP.
    if (tls) {
        const std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout " +
            (root / "key.pem").string() + " -out " + (root / "cert.pem").string() + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl made no certificate");
        tlsLines = "ssl_certificate " + (root / "cert.pem").string() + "; ssl_certificate_key " +
                   (root / "key.pem").string() + ";\n";
    }
    const std::string r = root.string(), html = m_html.string();
    std::ofstream conf(root / "nginx.conf");
    // Workers run as this user (a root master would hand them to nobody, who may not read our folder).
    conf << "user " << UserName() << ";\n";
    // With the daemon mode off, nginx stays the process that was started, so the destructor can
    // signal it and wait for it. The "before" setting answers 304 when the file is no newer than
    // the date the request carries, not only on an exact match.
    conf << "daemon off; worker_processes 1; pid " << r << "/logs/nginx.pid; error_log " << r
         << "/logs/error.log;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n"
         << " log_format judge "
            "'$request_uri|$status|$http_range|$http_if_modified_since|$http_user_agent|$connection';\n"
         << " access_log " << r << "/logs/access.log judge;\n"
         << " if_modified_since before;\n";
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf << " " << temp << "_temp_path " << r << "/tmp/" << temp << ";\n";
    // The aliases serve the same html folder in different ways: /slow/x and /x are one file, the
    // former at 1000 bytes a second. Setting max_ranges to 0 turns range support off, and the
    // disposition location offers a file name with parent-folder steps in it.
    conf << " server {\n  listen 127.0.0.1:" << m_port << (tls ? " ssl" : "") << ";\n  " << tlsLines
         << "  root " << html << ";\n"
         << "  location /slow/ { alias " << html << "/; limit_rate 1000; }\n"
         << "  location /slow-noranges/ { alias " << html << "/; limit_rate 1000; max_ranges 0; }\n"
         << "  location /disposition/ { alias " << html << "/; add_header Content-Disposition "
         << "'attachment; filename=\"../../x\"'; }\n"
         << "  location = /status/500 { return 500; }\n"
         << "  location = /hop/0 { alias " << html << "/data.bin; }\n";
    for (int n = 1; n <= kHops; ++n)
        conf << "  location = /hop/" << n << " { return 302 /hop/" << n - 1 << "; }\n";
    conf << " }\n}\n";
    // Closing flushes the text; nginx could otherwise read an incomplete configuration.
    conf.close();

    // nginx takes over listening sockets named in the NGINX variable, a list of descriptor numbers
    // each ended by a semicolon, such as "5;". The number has to mean the same socket in the
    // child, so the descriptor is passed along too.
    m_nginx = std::make_unique<TestProcess>(
        std::vector<std::string>{"nginx", "-p", r, "-c", r + "/nginx.conf", "-e", r + "/logs/error.log"},
        std::map<std::string, std::string>{{"NGINX", std::to_string(listener.get()) + ";"}},
        std::vector<int>{listener.get()});
}

// Waiting here means nginx has ended before the members are destroyed, among them the folder
// object that holds its configuration and logs.
NginxServer::~NginxServer() {
    m_nginx->kill(SIGTERM);  // the master ends its worker, then itself
    m_nginx->wait();
}

std::string NginxServer::url(const std::string& path) const {
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
}

// Reads the whole file anew on each call; a log that cannot be opened gives an empty list.
std::vector<std::string> NginxServer::accessLog() const {
    std::ifstream in(m_root.path() / "logs" / "access.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace kondra::test
