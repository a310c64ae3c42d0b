/*
 * Turns camera list files into ListedCamera records. readCameraLists() settles which files are
 * read and in what order, readCameraList() loads one under a size limit, parseCameraList() splits
 * it into lines, and parseLine() accepts or refuses each line as a whole. Host, port and GUID are
 * checked by building a device path and parsing it, and the path formatted from the result is what
 * tells duplicates apart across files.
 */
#include "StaticCameraList.h"

#include "DevicePath.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <optional>

#include <orvel/small_file.h>

namespace ptpsock {
namespace {

constexpr size_t kMaxListFile = 1024 * 1024;
constexpr size_t kMaxField = 255;

// False for empty text, which is how a line that ends too early is refused.
bool isHex(std::string_view text, size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Cuts the first word off `line`: "  cam 80" gives "cam" and leaves " 80". Gives an empty word
// once only blanks remain.
std::string_view nextWord(std::string_view& line) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    size_t end = line.find_first_of(" \t");
    auto word = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return word;
}

std::optional<ListedCamera> parseLine(std::string_view line) {
    // The declarators are evaluated from left to right, each taking the next word, so their order
    // is the column order of the file.
    auto host = nextWord(line), port = nextWord(line), guid = nextWord(line), vendor = nextWord(line),
         product = nextWord(line), version = nextWord(line), protocols = nextWord(line);
    size_t nameStart = line.find_first_not_of(" \t");
    std::string_view name = nameStart == std::string_view::npos ? std::string_view() : line.substr(nameStart);
    // Only the end is trimmed, '\r' of a CRLF file included; blanks inside the name stay.
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r'))
        name.remove_suffix(1);
    if (name.empty() || name.size() > kMaxField || protocols.size() > kMaxField) return std::nullopt;
    if (!isHex(vendor, 8) || !isHex(product, 8) || !isHex(version, 8)) return std::nullopt;
    // A colon in the host marks an IPv6 address, which needs brackets to keep its colons apart
    // from the one before the port.
    bool v6 = host.find(':') != std::string_view::npos;
    std::string text = "ptpip://" + (v6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" +
                       std::string(port) + "/" + std::string(guid);
    auto path = parseDevicePath(text);
    if (!path) return std::nullopt;

    ListedCamera camera;
    // Formatted from the parsed path, not copied from the line, as readCameraLists() compares
    // these strings.
    camera.path = formatDevicePath(*path);
    camera.info.name = name;
    camera.info.deviceId = ptpip::guidToText(path->guid);
    camera.info.vendorId = vendor;
    camera.info.productId = product;
    // isHex() has already checked the digits, so the result needs no check; read in base 16,
    // "0110" gives 272.
    std::from_chars(version.data(), version.data() + version.size(), camera.info.protocolVersion, 16);
    std::string_view list = protocols;
    while (!list.empty()) {
        size_t comma = list.find(',');
        auto item = list.substr(0, comma);
        // Empty items are passed over: "a,,b" gives two protocols.
        if (!item.empty()) camera.info.protocols.emplace_back(item);
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    }
    return camera;
}

}  // namespace

std::vector<ListedCamera> parseCameraList(std::string_view text) {
    std::vector<ListedCamera> cameras;
    while (!text.empty()) {
        size_t end = text.find('\n');
        auto line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == '#') continue;
        if (auto camera = parseLine(line)) cameras.push_back(std::move(*camera));
    }
    return cameras;
}

std::vector<ListedCamera> readCameraList(const std::string& file) {
    const std::optional<std::string> text = orvel::readSmallFile(file, kMaxListFile);
    return text ? parseCameraList(*text) : std::vector<ListedCamera>();
}

std::vector<ListedCamera> readCameraLists(const std::string& file, const std::string& dropInFolder) {
    std::vector<std::string> files;
    if (!file.empty()) files.push_back(file);
    std::vector<std::string> dropIns;
    std::error_code error;
    if (!dropInFolder.empty()) {
        // The error_code forms do not throw for a folder that is missing or unreadable: the loop
        // just ends, keeping the names found so far.
        for (auto it = std::filesystem::directory_iterator(dropInFolder, error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            const std::string name = it->path().filename().string();
            // More than 5 characters means that something stands before ".conf"; names starting
            // with a dot are left out.
            if (name.size() > 5 && name.ends_with(".conf") && name.front() != '.')
                dropIns.push_back(it->path().string());
        }
    }
    // Directory order is unspecified, so sorting must come before the cut for the same files to be
    // kept each time.
    std::sort(dropIns.begin(), dropIns.end());
    if (dropIns.size() > kMaxDropInFiles) dropIns.resize(kMaxDropInFiles);
    files.insert(files.end(), dropIns.begin(), dropIns.end());
    std::vector<ListedCamera> cameras;
    for (const std::string& name : files) {
        for (ListedCamera& camera : readCameraList(name)) {
            // The first listing wins, with its name and other details, so `file` takes precedence
            // over the drop-ins and earlier names over later ones.
            const bool known = std::any_of(cameras.begin(), cameras.end(),
                                           [&](const ListedCamera& c) { return c.path == camera.path; });
            if (!known) cameras.push_back(std::move(camera));
        }
    }
    return cameras;
}

}  // namespace ptpsock
