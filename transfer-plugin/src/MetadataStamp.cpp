#include "MetadataStamp.h"

#include <unistd.h>

#include <cstring>
#include <ctime>

#include <Meridor/IPeltaLoad.h>
#include <OvbKestonRTL/OvvFileUtilities.h>
#include <OvbKestonRTL/OvvResultCodes.h>

namespace ovt {
namespace {

namespace fs = std::filesystem;

constexpr char kSoftware[] = "Orvel StorageServerPlugin 3.3 M";
constexpr unsigned int kDateTimeTag = 306;
constexpr unsigned int kSoftwareTag = 305;

// Every object of one stamp, released in a fixed order on every way out.
struct StampObjects {
    IPeltaTagControl* tags = nullptr;
    IPeltaFileStream* input = nullptr;
    IPeltaIPTCControl* iptc = nullptr;
    IPeltaXMPControl* xmp = nullptr;
    IPeltaLoad* load = nullptr;
    IPeltaFileStream* output = nullptr;
    bool opened = false;

    ~StampObjects() {
        if (output) output->Release();
        if (load) {
            if (opened) Discard(load->Close());
            load->Release();
        }
        if (xmp) xmp->Release();
        if (iptc) iptc->Release();
        if (input) input->Release();
        if (tags) tags->Release();
    }
    static void Discard(IPeltaError* error) {
        if (error) error->Release();
    }
};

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

void SetText(IPeltaTagControl& tags, unsigned int key, const char* text) {
    StampObjects::Discard(tags.RemoveKey(key));
    StampObjects::Discard(tags.SetValue(key, IPeltaTagControl::kTypeText,
                                        static_cast<unsigned int>(std::strlen(text) + 1), text, 0));
}

void SetTimeAndSoftwareTags(IPeltaTagControl& tags, std::time_t now) {
    std::tm local {};
    localtime_r(&now, &local);
    char dateTime[20] = {};
    std::strftime(dateTime, sizeof dateTime, "%Y:%m:%d %H:%M:%S", &local);
    SetText(tags, kDateTimeTag, dateTime);
    SetText(tags, kSoftwareTag, kSoftware);
}

// A new empty file "OvvTmpNNNN" in the folder, made by the runtime library only
// where no item has that name.
unsigned int MakeTemporaryFile(const fs::path& folder, fs::path& made) {
    const PeltaFile where = PeltaOf(folder);
    PeltaFile file;
    const unsigned int result = OvvCreateTempFile(&where, &file);
    if (OvvSucceeded(result)) made = static_cast<const char*>(file);
    return result;
}

}  // namespace

StampOutcome StampMetadata(const fs::path& received, std::time_t now) {
    StampOutcome outcome;
    StampObjects objects;
    const PeltaFile input = PeltaOf(received);
    if (IPeltaError* e = IPeltaTagControl::CreateTagControl(&objects.tags)) return {Converted(e), {}};
    if (IPeltaError* e = IPeltaFileStream::CreateFileStream(&objects.input)) return {Converted(e), {}};
    if (IPeltaError* e = objects.input->Open(&input, nullptr)) return {Converted(e), {}};
    if (IPeltaError* e = IPeltaIPTCControl::CreateIPTCControl(&objects.iptc)) return {Converted(e), {}};
    if (IPeltaError* e = IPeltaXMPControl::CreateXMPControl(&objects.xmp)) return {Converted(e), {}};
    if (IPeltaError* e = IPeltaLoad::CreateLoad(&objects.load)) return {Converted(e), {}};

    if (IPeltaError* e = objects.load->Open(objects.input, objects.tags, 0, 0)) return {Converted(e), {}};
    objects.opened = true;
    if (IPeltaError* e = objects.load->ReadMetadata(objects.iptc, objects.xmp)) return {Converted(e), {}};

    if (objects.tags->HasKey(IPeltaTagControl::kKeySkip, 0)) {
        int32_t skip = 0;
        if (IPeltaError* e = objects.tags->GetValue(IPeltaTagControl::kKeySkip, IPeltaTagControl::kTypeInt32,
                                                    sizeof skip, &skip, 0)) {
            e->Release();
            skip = 0;
        }
        if (skip != 0) return {kStampNotStamped, {}};
    }
    if (IPeltaError* e = objects.xmp->SetSetting(IPeltaXMPControl::kKeepPacket)) return {Converted(e), {}};
    SetTimeAndSoftwareTags(*objects.tags, now);

    fs::path temporary;
    if (const unsigned int made = MakeTemporaryFile(received.parent_path(), temporary); !OvvSucceeded(made)) {
        return {made, {}};
    }
    const PeltaFile output = PeltaOf(temporary);
    IPeltaError* failed = IPeltaFileStream::CreateFileStream(&objects.output);
    if (failed == nullptr) failed = objects.output->Open(&output, &output);
    if (failed == nullptr) failed = objects.load->Save(objects.output, objects.iptc, objects.xmp);
    if (failed != nullptr) {
        unlink(temporary.c_str());
        return {Converted(failed), {}};
    }
    outcome.stamped = temporary;
    return outcome;
}

}  // namespace ovt
