// icabrowse: lists and downloads the files of the cameras the Image Capture module serves.
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ICAHost/browser_client.h"
#include "ICAHost/browser_protocol.h"
#include "camera_control.h"
#include "orvel/paths.h"

namespace {

using orvel::icahost::BrowserClient;
using orvel::icahost::ListedFile;

// Goes to standard output for --help and to standard error after a faulty command line.
constexpr const char* kUsage =
    "usage: icabrowse [--root DIR] [--device N] ACTION...\n"
    "  --auto-detect             list the cameras the module serves\n"
    "  --list-files              list every file (numbered from 1)\n"
    "  --get-file N|M-N          download files by number\n"
    "  --get-all-files           download every file\n"
    "  --get-thumbnail N|M-N     download thumbnails by number (thumb_NAME)\n"
    "  --get-all-thumbnails      download every thumbnail\n"
    "  --get-device-picture      save the camera's picture as device.png (48x48 RGBA)\n"
    "  --summary                 the camera's property texts and the functions it offers\n"
    "  --capture-image           take a picture\n"
    "  --delete-file N           delete file N (numbered as --list-files)\n"
    "  --get-clock, --set-clock  read the camera's clock, set it to this computer's time\n"
    "  --refresh                 bring the module's view of the camera in step\n"
    "  --pass-through OP [P...]  send any PTP operation (with --data-out FILE or --data-in FILE;\n"
    "                            --v2 for the dictionary form); prints the response\n"
    "  --wait-event [N|Ns]       print the camera's next N events (default 1), or those of N seconds\n"
    "  --device N                the Nth camera of --auto-detect (default 1)\n"
    "  --root DIR                the module runs below this test root\n"
    "  --help                    this text\n"
    "Files go into the current folder; existing files are never replaced.\n";

// What the command line asked for. Ranges count from 1 and include both ends. A repeated option
// overwrites its earlier value, so the last range or device given is the one used.
struct Options {
  bool autoDetect = false, listFiles = false, allFiles = false, allThumbnails = false, devicePicture = false;
  std::optional<std::pair<size_t, size_t>> fileRange, thumbnailRange;
  size_t device = 1;
  std::string root;
  orvel::icahost::ControlOptions control;
};

// Nine digits at most keep stoul from overflowing, as 999999999 fits even 32 bits. Zero passes
// here, so callers that count from 1 must refuse it themselves.
std::optional<size_t> parseNumber(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoul(text);
}

// "5" gives (5, 5) and "3-7" gives (3, 7). "0-4", "7-3", "3-" and "3-7-9" give nothing; the last
// fails because its second part, "7-9", still holds a dash.
std::optional<std::pair<size_t, size_t>> parseRange(const std::string& text) {
  size_t dash = text.find('-');
  auto first = parseNumber(text.substr(0, dash));
  auto last = dash == std::string::npos ? first : parseNumber(text.substr(dash + 1));
  if (!first || !last || *first == 0 || *last < *first) return std::nullopt;
  return std::make_pair(*first, *last);
}

// The options, or nothing with `problem` naming what is wrong (empty: no action given).
std::optional<Options> parse(int argc, char** argv, std::string& problem) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::string error;
    // Control options are tried first. On false `i` has not moved, so the chain below can go on
    // with the same argument.
    if (orvel::icahost::parseControlOption(argc, argv, i, o.control, error)) {
      if (!error.empty()) {
        problem = error;
        return std::nullopt;
      }
      continue;
    }
    if (arg == "--auto-detect")
      o.autoDetect = true;
    else if (arg == "--list-files")
      o.listFiles = true;
    else if (arg == "--get-all-files")
      o.allFiles = true;
    else if (arg == "--get-all-thumbnails")
      o.allThumbnails = true;
    else if (arg == "--get-device-picture")
      o.devicePicture = true;
    else if (arg == "--get-file" || arg == "--get-thumbnail") {
      auto text = value();
      auto range = text ? parseRange(*text) : std::nullopt;
      if (!range) {
        problem = arg + " needs N or M-N (numbers from 1)";
        return std::nullopt;
      }
      (arg == "--get-file" ? o.fileRange : o.thumbnailRange) = range;
    } else if (arg == "--device") {
      auto text = value();
      auto number = text ? parseNumber(*text) : std::nullopt;
      if (!number || *number == 0) {
        problem = "--device needs a number from 1";
        return std::nullopt;
      }
      o.device = *number;
    } else if (arg == "--root") {
      auto text = value();
      if (!text || text->empty() || (*text)[0] != '/') {
        problem = "--root needs an absolute folder";
        return std::nullopt;
      }
      o.root = *text;
    } else {
      // Cuts the echoed argument to 200 characters, so an overlong one does not flood the message.
      problem = "unknown option '" + arg.substr(0, 200) + "'";
      return std::nullopt;
    }
  }
  // `problem` is left empty here, which main reports as "no action given". --device, --root, --v2
  // or a data file alone end up here, since none of them is an action.
  if (!o.autoDetect && !o.listFiles && !o.allFiles && !o.allThumbnails && !o.devicePicture && !o.fileRange &&
      !o.thumbnailRange && !o.control.any())
    return std::nullopt;
  return o;
}

// Streams the file in pieces into a new local file, which gets its name only once complete; the
// name taken is printed.
void download(const BrowserClient& client, const ListedFile& file, bool thumbnail) {
  // The name comes from the camera, so it goes through sanitizedFileName before it is used in the
  // current folder. The thumb_ prefix keeps a picture and its thumbnail from claiming the same
  // name.
  std::string name = orvel::icahost::sanitizedFileName(file.info.name);
  if (thumbnail) name = "thumb_" + name;
  orvel::icahost::NewFile local(".");
  if (thumbnail) {
    // A thumbnail is fetched by a single read of at most maxBrowserRead bytes, without the loop
    // used for files.
    local.write(client.read(file.info.icaObject, kICAThumbnail, 0, orvel::icahost::maxBrowserRead));
  } else {
    for (uint32_t offset = 0; offset < file.info.dataSize;) {
      // Asks for no more than what remains. The offset moves on by what came, not by what was
      // asked, so a short piece only costs another read. A file of size 0 skips the loop and is
      // saved empty.
      uint32_t length = std::min(file.info.dataSize - offset, orvel::icahost::maxBrowserRead);
      std::string piece = client.read(file.info.icaObject, kICAFile, offset, length);
      // Without this stop an empty piece would leave the offset where it is and the loop would
      // never end. The throw comes before keep, so the partial file is not given its name.
      if (piece.empty())
        throw std::runtime_error("the camera sent " + std::to_string(offset) + " of " +
                                 std::to_string(file.info.dataSize) + " bytes");
      local.write(piece);
      offset += uint32_t(piece.size());
    }
  }
  std::cout << "Saving file as " << local.keep(name) << "\n";
}

// Fetches raw pixels and encodes them as PNG in memory, so that NewFile is reached only with a
// complete picture.
void saveDevicePicture(const BrowserClient& client, const ICAObjectInfo& device) {
  std::string pixels = client.read(device.icaObject, kICAThumbnail, 0, 48 * 48 * 4);
  // The encoder is told 48x48 RGBA and reads 48 * 48 * 4 = 9216 bytes from the buffer without
  // knowing its length; a shorter answer would be read past its end.
  if (pixels.size() != 48 * 48 * 4) throw std::runtime_error("the device picture is not 48x48 RGBA");
  png_image image;
  // libpng wants the structure zeroed and its version set before use; the zeros also clear the
  // opaque pointer and the flags.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = image.height = 48;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // Encodes once only to learn the size, then a second time into a buffer of that size. The row
  // stride of 0 means rows packed without gaps.
  if (!png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr))
    throw std::runtime_error("cannot encode device.png");
  std::string encoded(size, '\0');
  if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, pixels.data(), 0, nullptr))
    throw std::runtime_error("cannot encode device.png");
  // The second call sets `size` to the bytes really written, so the text is trimmed to it.
  encoded.resize(size);
  orvel::icahost::NewFile local(".");
  local.write(encoded);
  std::cout << "Saving file as " << local.keep("device.png") << "\n";
}

int run(const Options& o) {
  // The root has to be set before the socket folder is asked for, as the client's path is built
  // from it on the next line.
  if (!o.root.empty()) orvel::paths::setRoot(o.root);
  BrowserClient client(orvel::paths::messageSocketFolder(::getuid()) /
                       std::string(orvel::icahost::browserSocketName));
  std::vector<ICAObjectInfo> devices = client.devices();
  if (o.autoDetect) {
    std::cout << "Model                          Location\n"
              << "----------------------------------------------------------\n";
    for (const ICAObjectInfo& device : devices) std::cout << device.name << "\t" << device.uniqueID << "\n";
  }
  // --auto-detect alone ends here with success, even when no camera was found; the device number
  // is checked only for actions that need a camera.
  if (!o.listFiles && !o.allFiles && !o.allThumbnails && !o.devicePicture && !o.fileRange &&
      !o.thumbnailRange && !o.control.any())
    return 0;
  if (o.device > devices.size()) {
    std::cerr << "icabrowse: no camera " << o.device << " (" << devices.size() << " found)\n";
    return 1;
  }
  // The index cannot wrap, because parse refuses device 0 and the check above bounds it from the
  // other side.
  const ICAObjectInfo& device = devices[o.device - 1];
  // Control first: the listing and downloads that follow see what it changed.
  if (o.control.any())
    if (int status = orvel::icahost::runControl(client, device, o.control); status != 0) return status;
  if (o.devicePicture) saveDevicePicture(client, device);
  if (!o.listFiles && !o.allFiles && !o.allThumbnails && !o.fileRange && !o.thumbnailRange) return 0;
  // Fetched after runControl, so the numbers used below belong to the list as it stands after a
  // --delete-file in the same call.
  std::vector<ListedFile> files = client.files(device.icaObject);
  if (o.listFiles) {
    std::string folder;
    for (size_t i = 0; i < files.size(); ++i) {
      // The test for the first file is needed because a folder name may be empty and so equal the
      // initial `folder`. Files are not sorted here; a folder that comes up again gets its heading
      // again.
      if (i == 0 || files[i].folder != folder) {
        folder = files[i].folder;
        std::cout << "Files in folder '" << folder << "':\n";
      }
      std::cout << "#" << (i + 1) << "\t" << files[i].info.name << "\t" << files[i].info.dataSize << "\n";
    }
  }
  // `number` counts from 1 like the listing, hence the i + 1 in the calls below.
  auto inRange = [&](const std::optional<std::pair<size_t, size_t>>& range, bool all, size_t number) {
    return all || (range && number >= range->first && number <= range->second);
  };
  for (const auto& [range, all] :
       {std::pair{o.fileRange, o.allFiles}, std::pair{o.thumbnailRange, o.allThumbnails}})
    if (range && range->second > files.size()) {
      // Refuses the whole request before anything is fetched: 3-12 with 10 files downloads
      // nothing, rather than 3 to 10.
      std::cerr << "icabrowse: there are only " << files.size() << " files\n";
      return 1;
    }
  // A file that fails is named and passed over; the others are still fetched.
  int status = 0;
  auto fetch = [&](const ListedFile& file, bool thumbnail) {
    try {
      download(client, file, thumbnail);
    } catch (const std::exception& error) {
      std::cerr << "icabrowse: " << (thumbnail ? "thumbnail of " : "") << file.folder << "/" << file.info.name
                << ": " << error.what() << "\n";
      // Once set it stays, so a single failure makes the exit status 1 however many files succeed
      // afterwards.
      status = 1;
    }
  };
  for (size_t i = 0; i < files.size(); ++i) {
    if (inRange(o.fileRange, o.allFiles, i + 1)) fetch(files[i], false);
    // Files that report no thumbnail are passed over without a message and do not affect the
    // status.
    if (inRange(o.thumbnailRange, o.allThumbnails, i + 1) && files[i].info.thumbnailSize != 0)
      fetch(files[i], true);
  }
  return status;
}

}  // namespace

// --help is looked for before parsing, so it works next to faulty options too. The exit status is
// 2 for a faulty command line and 1 for a failure while running.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help") {
      std::cout << kUsage;
      return 0;
    }
  }
  orvel::icahost::keepReadBuffersResident();
  std::string problem;
  std::optional<Options> options = parse(argc, argv, problem);
  if (!options) {
    std::cerr << "icabrowse: " << (problem.empty() ? "no action given" : problem) << "\n" << kUsage;
    return 2;
  }
  try {
    return run(*options);
  } catch (const std::exception& error) {
    std::cerr << "icabrowse: " << error.what() << "\n";
    return 1;
  }
}
