#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace {

// The probe's one line of output, run with the environment's DISPLAY changed as `environment` (env's
// words) says, and then `arguments`.
std::string probe(const std::string& environment, const std::string& arguments) {
  std::vector<std::string> argv{"env"};
  std::istringstream words(environment);
  for (std::string word; words >> word;) argv.push_back(word);
  argv.push_back(ORVEL_BACKEND_PROBE);
  std::istringstream options(arguments);
  for (std::string option; options >> option;) argv.push_back(option);
  std::string out;
  orvel::test::runProgram(argv, &out);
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
