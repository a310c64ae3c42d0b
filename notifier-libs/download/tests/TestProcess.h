// A program a test runs beside itself (a server, a second client): its output read line by line
// with a deadline, ended by the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kondra::test {

class TestProcess {
public:
    // Runs argv[0] (looked up in PATH) with `environment` added to ours and `keepFds` left open.
    TestProcess(const std::vector<std::string>& argv,
                const std::map<std::string, std::string>& environment = {},
                const std::vector<int>& keepFds = {});
    ~TestProcess();
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    // The next line of its standard output; nothing at its end or after `limit`.
    std::optional<std::string> readLine(std::chrono::milliseconds limit = std::chrono::seconds(20));
    void kill(int signal);
    // Its exit status, waiting up to `limit`; nothing when it is still running or was killed.
    std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(30));

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_buffer;
    bool m_reaped = false;
};

}  // namespace kondra::test
