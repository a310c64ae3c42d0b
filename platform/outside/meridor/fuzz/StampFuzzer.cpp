// Stamps arbitrary bytes as the transfer plug-in stamps a received picture:
// read the metadata, change DateTime and Software, save by streaming into a
// second file. The JPEG and TIFF walks of the streaming writer see every
// length and offset the input claims.
#include <Meridor/IPeltaFileStream.h>
#include <Meridor/IPeltaIPTCControl.h>
#include <Meridor/IPeltaLoad.h>
#include <Meridor/IPeltaTagControl.h>
#include <Meridor/IPeltaXMPControl.h>
#include <Pelta/IPeltaError.h>
#include <Pelta/PeltaFile.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr unsigned int kDateTimeTag = 306;
constexpr unsigned int kSoftwareTag = 305;

// Calls of these interfaces return null for success or an error the caller must release. Results
// that do not matter pass through here so that long runs do not pile up error objects.
void Discard(IPeltaError* error) {
    if (error) error->Release();
}

// One private folder for the process, removed at its end; the runs share it.
class Scratch {
public:
    Scratch() {
        // mkdtemp writes the final name over the X's in place, so it needs a buffer of its own
        // that can be changed.
        std::string pattern = "/tmp/meridor-stamp-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        path_ = pattern;
    }
    // rmdir removes only an empty folder, which is why each run unlinks its files.
    ~Scratch() { rmdir(path_.c_str()); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The static is made at the first call and destroyed at normal process exit.
const std::string& Folder() {
    static const Scratch scratch;
    return scratch.Path();
}

// write may take fewer bytes than offered, so the loop goes on from where it stopped; a result of
// 0 or -1 ends it as failed. Empty input skips the loop and still leaves an empty file.
bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool written = true;
    while (size > 0 && written) {
        const ssize_t put = write(fd, data, size);
        written = put > 0;
        if (written) {
            data += put;
            size -= static_cast<size_t>(put);
        }
    }
    close(fd);
    return written;
}

void SetText(IPeltaTagControl& tags, unsigned int key, const char* text) {
    Discard(tags.RemoveKey(key));
    // The length includes the closing NUL: the 19 characters of the date give 20, the count TIFF
    // prescribes for DateTime.
    Discard(tags.SetValue(key, IPeltaTagControl::kTypeText, static_cast<unsigned int>(std::strlen(text) + 1),
                          text, 0));
}

void Stamp(const std::string& sourcePath, const std::string& targetPath) {
    PeltaFile source, target;
    source = sourcePath.c_str();
    target = targetPath.c_str();
    IPeltaTagControl* tags = nullptr;
    IPeltaFileStream* input = nullptr;
    IPeltaFileStream* output = nullptr;
    IPeltaIPTCControl* iptc = nullptr;
    IPeltaXMPControl* xmp = nullptr;
    IPeltaLoad* load = nullptr;
    // Remembers that load->Open succeeded, so that Close is called even when a later step failed,
    // and not when nothing was opened.
    bool opened = false;
    if (!IPeltaTagControl::CreateTagControl(&tags) && !IPeltaFileStream::CreateFileStream(&input) &&
        !IPeltaIPTCControl::CreateIPTCControl(&iptc) && !IPeltaXMPControl::CreateXMPControl(&xmp) &&
        !IPeltaLoad::CreateLoad(&load)) {
        // `failed` holds the first error and makes the later steps skip themselves, so there is a
        // single error to release at the end.
        IPeltaError* failed = input->Open(&source, nullptr);
        if (!failed) failed = load->Open(input, tags, 0, 0);
        opened = !failed;
        if (!failed) failed = load->ReadMetadata(iptc, xmp);
        if (!failed) failed = xmp->SetSetting(IPeltaXMPControl::kKeepPacket);
        if (!failed) {
            SetText(*tags, kDateTimeTag, "2031:01:02 03:04:05");
            SetText(*tags, kSoftwareTag, "Orvel StorageServerPlugin 3.3 M");
            // The output is created only once the metadata has been read, so input refused earlier
            // never produces a target file.
            failed = IPeltaFileStream::CreateFileStream(&output);
            if (!failed) failed = output->Open(&target, &target);
            if (!failed) failed = load->Save(output, iptc, xmp);
        }
        Discard(failed);
    }
    // The load goes first because it was given the streams and controls released after it.
    // Pointers start as null, so whatever was never created is skipped.
    if (load) {
        if (opened) Discard(load->Close());
        load->Release();
    }
    if (output) output->Release();
    if (xmp) xmp->Release();
    if (iptc) iptc->Release();
    if (input) input->Release();
    if (tags) tags->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source = Folder() + "/received";
    const std::string target = Folder() + "/stamped";
    if (!WriteFile(source, data, size)) return 0;
    Stamp(source, target);
    // The target may not exist when the stamping stopped early; the failed unlink is ignored.
    // Removing both files lets the next run reuse the names from a clean start.
    unlink(target.c_str());
    unlink(source.c_str());
    return 0;
}
