/*
 * Lays out a small application bundle in a temporary folder and reads it back through
 * QNBundleResources. The constructor makes the Constants and Graphics folders, the write and copy
 * methods fill them, and Resources opens the bundle on its first call and keeps it for later ones.
 * Log messages are collected in the object for as long as it lives.
 */
#include "SkinBundle.h"

#include <filesystem>

#include "orvel/bundle.h"
#include "orvel/plist.h"
#include "orvel/ui/canvas.h"

#include <cairo.h>

namespace qn::test {

SkinBundle::SkinBundle() {
    // The sink captures this object, so the destructor has to put the previous one back; otherwise
    // a later message would be written into a destroyed vector.
    previousSink_ =
        orvel::setLogSink([this](orvel::LogLevel, std::string_view text) { log.emplace_back(text); });
    std::filesystem::create_directories(folder_.path() / "Skin.app/Contents/Resources/Constants");
    std::filesystem::create_directories(folder_.path() / "Skin.app/Contents/Resources/Graphics");
}

SkinBundle::~SkinBundle() { orvel::setLogSink(previousSink_); }

void SkinBundle::WriteConstants(const std::string& file, const orvel::Value::Dictionary& dictionary) {
    orvel::writePlistFile(folder_.path() / "Skin.app/Contents/Resources/Constants" / file,
                          orvel::Value(dictionary));
}

void SkinBundle::WriteImage(const std::string& name, int width, int height, std::uint32_t argb) {
    orvel::ui::Image image(width, height);
    cairo_t* cr = cairo_create(image.surface());
    // Cairo wants red, green, blue and alpha as fractions from 0 to 1, with the colour not
    // multiplied by alpha. For 0x80FF0000, red is 255 / 255 = 1, green and blue are 0, and alpha
    // is 128 / 255, about 0.5.
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0,
                          (argb & 0xff) / 255.0, ((argb >> 24) & 0xff) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    image.savePng(folder_.path() / "Skin.app/Contents/Resources/Graphics" / name);
}

void SkinBundle::CopyImage(const std::filesystem::path& picture) {
    // Without an overwrite option copy_file throws when the target exists, so a picture name can
    // be copied in only once.
    std::filesystem::copy_file(picture,
                               folder_.path() / "Skin.app/Contents/Resources/Graphics" / picture.filename());
}

QNBundleResources& SkinBundle::Resources() {
    if (!resources_)
        resources_ = std::make_unique<QNBundleResources>(*orvel::Bundle::open(folder_.path() / "Skin.app"));
    return *resources_;
}

orvel::Value::Dictionary Rule(const std::string& partition, const orvel::Value::Dictionary& rects,
                              const orvel::Value::Dictionary& images) {
    orvel::Value::Dictionary rule;
    // An empty part leaves its key out altogether, so a test can build a rule that lacks the key
    // instead of one with a blank value.
    if (!partition.empty()) rule.insert_or_assign("_PartitionType", orvel::Value(partition));
    if (!rects.empty()) rule.insert_or_assign("Rects", orvel::Value(rects));
    if (!images.empty()) rule.insert_or_assign("Images", orvel::Value(images));
    return rule;
}

}  // namespace qn::test
