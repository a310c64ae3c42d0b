/*
 * Sets the date-time and software tags of a received picture and yields the result as a new file
 * or as byte changes. Open comes first: it loads the tags, IPTC and XMP data into the member
 * controls and sets both tags there. SaveTo and Plan then work from that shared state through the
 * same loader. Each library error is an owned chain, released exactly once, whether it is dropped
 * or turned into a result code.
 */
#include "MetadataStamp.h"

#include <cstring>

#include <OvbKestonRTL/OvvResultCodes.h>

namespace ovt {
namespace {

namespace fs = std::filesystem;

constexpr char kSoftware[] = "Orvel StorageServerPlugin 3.3 M";
constexpr unsigned int kDateTimeTag = 306;
constexpr unsigned int kSoftwareTag = 305;

void Discard(IPeltaError* error) {
    if (error) error->Release();
}

// The runtime-library code of a chain; the chain is released.
unsigned int Converted(IPeltaError* error) {
    const unsigned int code = ConvertPeltaError(error);
    if (error) error->Release();
    return code;
}

PeltaFile PeltaOf(const fs::path& path) {
    PeltaFile file;
    file = path.c_str();
    return file;
}

// The old value is removed first, and a failure of that, such as an absent key, is ignored. The
// length includes the terminating zero: a 19-character date is passed as 20.
void SetText(IPeltaTagControl& tags, unsigned int key, const char* text) {
    Discard(tags.RemoveKey(key));
    Discard(tags.SetValue(key, IPeltaTagControl::kTypeText, static_cast<unsigned int>(std::strlen(text) + 1),
                          text, 0));
}

// Errors while setting the tags change nothing: the picture is saved with what
// the tag control holds.
void SetTimeAndSoftwareTags(IPeltaTagControl& tags, std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    // Exactly fits a four-digit year: "2024:05:01 09:07:03" is 19 characters plus the zero.
    char dateTime[20] = {};
    std::strftime(dateTime, sizeof dateTime, "%Y:%m:%d %H:%M:%S", &local);
    SetText(tags, kDateTimeTag, dateTime);
    SetText(tags, kSoftwareTag, kSoftware);
}

}  // namespace

MetadataStamp::~MetadataStamp() {
    if (load_) {
        if (opened_) Discard(load_->Close());
        load_->Release();
    }
    if (xmp_) xmp_->Release();
    if (iptc_) iptc_->Release();
    if (input_) input_->Release();
    if (tags_) tags_->Release();
}

unsigned int MetadataStamp::Open(const fs::path& received, std::time_t now) {
    // The first call fills tags_ and nothing resets it, so a second call is refused even after a
    // failure.
    if (tags_) return kOvvInvalid;  // one picture per stamp
    const PeltaFile input = PeltaOf(received);
    if (IPeltaError* e = IPeltaTagControl::CreateTagControl(&tags_)) return Converted(e);
    if (IPeltaError* e = IPeltaFileStream::CreateFileStream(&input_)) return Converted(e);
    if (IPeltaError* e = input_->Open(&input, nullptr)) return Converted(e);
    if (IPeltaError* e = IPeltaIPTCControl::CreateIPTCControl(&iptc_)) return Converted(e);
    if (IPeltaError* e = IPeltaXMPControl::CreateXMPControl(&xmp_)) return Converted(e);
    if (IPeltaError* e = IPeltaLoad::CreateLoad(&load_)) return Converted(e);

    if (IPeltaError* e = load_->Open(input_, tags_, 0, 0)) return Converted(e);
    // Set before the metadata is read, so that the destructor closes the loader even when a later
    // step fails.
    opened_ = true;
    if (IPeltaError* e = load_->ReadMetadata(iptc_, xmp_)) return Converted(e);

    if (tags_->HasKey(IPeltaTagControl::kKeySkip, 0)) {
        int32_t skip = 0;
        // An unreadable skip value counts as 0, so the picture is still stamped; only a non-zero
        // value that was read stops it.
        if (IPeltaError* e = tags_->GetValue(IPeltaTagControl::kKeySkip, IPeltaTagControl::kTypeInt32,
                                             sizeof skip, &skip, 0)) {
            e->Release();
            skip = 0;
        }
        if (skip != 0) return kStampNotStamped;
    }
    if (IPeltaError* e = xmp_->SetSetting(IPeltaXMPControl::kKeepPacket)) return Converted(e);
    SetTimeAndSoftwareTags(*tags_, now);
    return 0;
}

unsigned int MetadataStamp::SaveTo(const fs::path& target) {
    if (!opened_) return kOvvInvalid;
    const PeltaFile output = PeltaOf(target);
    IPeltaFileStream* stream = nullptr;
    IPeltaError* failed = IPeltaFileStream::CreateFileStream(&stream);
    if (failed == nullptr) failed = stream->Open(&output, &output);
    if (failed == nullptr) failed = load_->Save(stream, iptc_, xmp_);
    // Released on success and failure alike; it is null when its creation failed.
    if (stream) stream->Release();
    return failed ? Converted(failed) : 0;
}

unsigned int MetadataStamp::Plan(std::vector<StampStep>& steps) {
    if (!opened_) return kOvvInvalid;
    PeltaSaveStep planned[2] = {};
    unsigned int count = 2;
    if (IPeltaError* e = load_->PlanSave(iptc_, xmp_, planned, &count)) return Converted(e);
    steps.clear();
    // Never reads past the two planned entries, whatever count comes back.
    for (unsigned int i = 0; i < count && i < 2; ++i) {
        const auto* bytes = reinterpret_cast<const char*>(planned[i].bytes);
        // Null bytes give an empty string, so the step only removes [from, to).
        steps.push_back({planned[i].from, planned[i].to, std::string(bytes, bytes ? planned[i].size : 0)});
    }
    return 0;
}

}  // namespace ovt
