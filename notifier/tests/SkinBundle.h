// A bundle of constant lists and skin pictures written for one test, read through the notifier's
// resource caches.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "QNBundleResources.h"
#include "TempFolder.h"
#include "orvel/log.h"
#include "orvel/ui/application.h"
#include "orvel/value.h"

namespace qn::test {

class SkinBundle {
public:
    SkinBundle();
    ~SkinBundle();

    // Writes Constants/<file> (a dictionary) and Graphics/<name> (a picture of one colour,
    // 0xAARRGGBB); both before the first read of that name.
    void WriteConstants(const std::string& file, const orvel::Value::Dictionary& dictionary);
    void WriteImage(const std::string& name, int width, int height, std::uint32_t argb);
    // Puts a picture file into Graphics under its own name.
    void CopyImage(const std::filesystem::path& picture);
    QNBundleResources& Resources();

    std::vector<std::string> log;

private:
    orvel::test::TempFolder folder_{"quillon-skin"};
    std::unique_ptr<QNBundleResources> resources_;
    orvel::LogSink previousSink_;
};

// A drawing rule from its parts.
orvel::Value::Dictionary Rule(const std::string& partition, const orvel::Value::Dictionary& rects,
                              const orvel::Value::Dictionary& images);

// The toolkit's application over a loop of its own, for the windows of one test.
struct TestApplication {
    orvel::RunLoop loop;
    orvel::ui::Application app{loop};
};

}  // namespace qn::test
