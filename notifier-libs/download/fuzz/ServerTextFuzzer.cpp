// What a server or the kernel hands the module as text (header values, redirect targets, the
// mount table) must be parsed, and every name made from it must stay one safe file name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FileNames.h"
#include "HttpMessage.h"
#include "Kondra/Volumes.h"
#include "UrlText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kondra::HttpResponse response;
    response.url = "http://127.0.0.1/dir/file.bin";
    response.headers = {{"Content-Disposition", text}, {"Content-Length", text}};
    const std::string name = response.suggestedFilename();
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." ||
        kondra::TemporaryName(name).size() > 255)
        abort();
    (void)response.expectedContentLength();
    if (const auto range = kondra::ParseContentRange(text);
        range && (range->last < range->first || (range->total && range->last >= *range->total)))
        abort();
    if (const auto next = kondra::ResolveLocation("http://127.0.0.1/a/b", text);
        next && !kondra::IsHttpUrl(*next))
        abort();
    (void)kondra::LastPathComponent(text);
    (void)kondra::ParseMountTable(text);
    return 0;
}
