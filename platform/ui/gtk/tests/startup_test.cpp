#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The probe's one line of output, run with the environment's DISPLAY changed as `environment` says.
std::string probe(const std::string& environment, const std::string& arguments) {
  const std::string line = "env " + environment + " '" ORVEL_BACKEND_PROBE "' " + arguments + " 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(line.c_str(), "r"), pclose);
  std::string out;
  char buffer[256];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

// GTK when the program has a display, headless when asked or when none opens; the flag is taken
// off the command line, the program's own arguments stay.
TEST(BackendChoice, GtkOnADisplayHeadlessWhenAskedOrWithoutOne) {
  struct Case {
    const char* environment;
    const char* arguments;
    const char* expected;
  };
  const Case cases[] = {
      {"", "--keep", "gtk --keep shown\n"},
      {"", "--headless --keep", "headless --keep\n"},
      {"", "--keep --headless", "headless --keep\n"},
      {"-u DISPLAY", "--keep", "headless --keep\n"},
      {"DISPLAY=:65000", "--keep", "headless --keep\n"},
      {"", "--headlessly", "gtk --headlessly shown\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(probe(c.environment, c.arguments), c.expected) << c.environment << " " << c.arguments;
}

}  // namespace
