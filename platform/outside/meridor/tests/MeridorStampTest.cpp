// Stamping pictures through the library's interfaces, as the transfer plug-in
// does: open, read IPTC and XMP, change two tags, save to another file.
#include <Meridor/IPeltaLoad.h>
#include <gtest/gtest.h>
#include "TestPlaces.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "FileText.h"
#include "TempFolder.h"

using orvel::test::fileText;

namespace fs = std::filesystem;

namespace {

const fs::path kSamples = fs::path(orvel::test::sourceFolder()) / "transfer-plugin/samples";

// Uses up the error: the code is read before Release, and the pointer must not be touched
// afterwards. A null error means success and gives 0, which lets callers chain steps with a plain
// if.
int RootOf(IPeltaError* error) {
    if (error == nullptr) return 0;
    const int code = error->GetRootCode();
    error->Release();
    return code;
}

PeltaFile PeltaOf(const fs::path& path) {
    PeltaFile file;
    file = path.c_str();
    return file;
}

struct Scratch {
    orvel::test::TempFolder temp{"meridor"};
    // Members are initialised in the order they are declared, so temp has to stay above folder,
    // which takes its path from it.
    const fs::path folder = temp.path();
};

// The objects of one stamp, released in the plug-in's order.
struct Session {
    IPeltaTagControl* tags = nullptr;
    IPeltaFileStream* input = nullptr;
    IPeltaFileStream* output = nullptr;
    IPeltaIPTCControl* iptc = nullptr;
    IPeltaXMPControl* xmp = nullptr;
    IPeltaLoad* load = nullptr;

    // Uses EXPECT rather than ASSERT because a fatal assertion returns from its function, which
    // gtest does not allow in a constructor.
    Session() {
        EXPECT_EQ(RootOf(IPeltaTagControl::CreateTagControl(&tags)), 0);
        EXPECT_EQ(RootOf(IPeltaFileStream::CreateFileStream(&input)), 0);
        EXPECT_EQ(RootOf(IPeltaFileStream::CreateFileStream(&output)), 0);
        EXPECT_EQ(RootOf(IPeltaIPTCControl::CreateIPTCControl(&iptc)), 0);
        EXPECT_EQ(RootOf(IPeltaXMPControl::CreateXMPControl(&xmp)), 0);
        EXPECT_EQ(RootOf(IPeltaLoad::CreateLoad(&load)), 0);
    }
    ~Session() {
        // The exact reverse of the order of creation. The load object goes first because Open and
        // Save handed it the streams and controls released after it.
        load->Release();
        xmp->Release();
        iptc->Release();
        output->Release();
        input->Release();
        tags->Release();
    }
    // The steps build on each other: the stream must be open before the load object gets it, and
    // the load object before metadata is read. The first code other than 0 is returned and the
    // later steps are not run.
    int Open(const fs::path& picture) {
        const PeltaFile file = PeltaOf(picture);
        if (int code = RootOf(input->Open(&file, nullptr))) return code;
        if (int code = RootOf(load->Open(input, tags, 0, 0))) return code;
        return RootOf(load->ReadMetadata(iptc, xmp));
    }
    int SetText(unsigned int key, const std::string& text) {
        // Removing the old entry first makes SetValue create a new one instead of assigning into
        // the entry the picture came with. Removing a tag that is absent succeeds, so this also
        // works for pictures without it.
        if (int code = RootOf(tags->RemoveKey(key))) return code;
        // The size counts the terminating zero that c_str() supplies.
        return RootOf(tags->SetValue(key, IPeltaTagControl::kTypeText,
                                     static_cast<unsigned int>(text.size() + 1), text.c_str(), 0));
    }
    int Save(const fs::path& to) {
        const PeltaFile file = PeltaOf(to);
        if (int code = RootOf(output->Open(&file, &file))) return code;
        return RootOf(load->Save(output, iptc, xmp));
    }
    int32_t SkipValue() {
        // Starts at a value that is neither 0 nor 1, so a GetValue that wrote nothing could not
        // pass for an answer.
        int32_t value = -1;
        EXPECT_TRUE(tags->HasKey(IPeltaTagControl::kKeySkip, 0));
        EXPECT_EQ(
            RootOf(tags->GetValue(IPeltaTagControl::kKeySkip, IPeltaTagControl::kTypeInt32, 4, &value, 0)),
            0);
        return value;
    }
};

std::unique_ptr<Exiv2::Image> ReadPicture(const fs::path& path) {
    // Going through release() hands over the raw pointer, which works whichever smart pointer type
    // Exiv2 returns.
    std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(path.string()).release());
    image->readMetadata();
    return image;
}

// A missing tag gives empty text, so an expectation of a real value fails with a readable message
// instead of dereferencing end().
std::string ExifText(Exiv2::Image& image, const char* key) {
    const auto found = image.exifData().findKey(Exiv2::ExifKey(key));
    return found == image.exifData().end() ? "" : found->toString();
}

class MeridorStamp : public ::testing::TestWithParam<const char*> {};

// Runs on a copy of the sample, so the check that the source stays untouched never puts the sample
// itself at stake. The parameter is the sample's file name; one is a JPEG and one a TIFF, so both
// ways of saving are exercised.
TEST_P(MeridorStamp, ChangesTheTwoTagsAndKeepsIptcXmpAndSource) {
    Scratch scratch;
    const fs::path source = scratch.folder / GetParam();
    fs::copy_file(kSamples / GetParam(), source);
    const std::string sourceBytes = fileText(source);
    const fs::path stamped = scratch.folder / "OvvTmp0001";

    Session session;
    ASSERT_EQ(session.Open(source), 0);
    EXPECT_EQ(session.SkipValue(), 0);
    char software[64] = {};
    EXPECT_EQ(RootOf(session.tags->GetValue(305, IPeltaTagControl::kTypeText, sizeof software, software, 0)),
              0);
    EXPECT_STREQ(software, "Camera firmware 1.00");
    EXPECT_EQ(RootOf(session.xmp->SetSetting(IPeltaXMPControl::kKeepPacket)), 0);
    EXPECT_EQ(session.SetText(306, "2031:01:02 03:04:05"), 0);
    EXPECT_EQ(session.SetText(305, "Orvel StorageServerPlugin 3.3 M"), 0);
    ASSERT_EQ(session.Save(stamped), 0);
    EXPECT_EQ(RootOf(session.load->Close()), 0);

    EXPECT_EQ(fileText(source), sourceBytes) << "the source must stay untouched";
    auto before = ReadPicture(source);
    auto after = ReadPicture(stamped);
    EXPECT_EQ(ExifText(*after, "Exif.Image.DateTime"), "2031:01:02 03:04:05");
    EXPECT_EQ(ExifText(*after, "Exif.Image.Software"), "Orvel StorageServerPlugin 3.3 M");
    for (const char* kept : {"Exif.Image.Make", "Exif.Image.Model", "Exif.Photo.DateTimeOriginal"}) {
        EXPECT_EQ(ExifText(*after, kept), ExifText(*before, kept)) << kept;
    }
    // The packets as stored, byte for byte (xmpPacket() would encode them afresh).
    EXPECT_FALSE(before->xmpData().xmpPacket().empty());
    EXPECT_EQ(after->xmpData().xmpPacket(), before->xmpData().xmpPacket());
    // Must be fatal: the loop below ends by the count of `before` only, and with fewer entries in
    // `after` the iterator `a` would run past its end.
    ASSERT_EQ(after->iptcData().count(), before->iptcData().count());
    auto a = after->iptcData().begin();
    for (auto b = before->iptcData().begin(); b != before->iptcData().end(); ++a, ++b) {
        EXPECT_EQ(a->key(), b->key());
        EXPECT_EQ(a->toString(), b->toString());
    }
    EXPECT_EQ(after->pixelWidth(), before->pixelWidth());
}

INSTANTIATE_TEST_SUITE_P(Samples, MeridorStamp, ::testing::Values("DSC_0001.JPG", "DSC_0002.TIF"));

// Where the first APP1 Exif segment of a JPEG lies: its marker and its whole length.
std::pair<std::size_t, std::size_t> ExifSegment(const std::string& jpeg) {
    // The length is given because the text holds zeros; without it the string would end after
    // "Exif".
    const std::string header("Exif\0\0", 6);
    for (std::size_t at = jpeg.find("\xFF\xE1"); at != std::string::npos;
         at = jpeg.find("\xFF\xE1", at + 1)) {
        // The header starts 4 bytes after the marker, behind two marker bytes and two length
        // bytes. An APP1 segment with another header, such as XMP, does not match and the search
        // goes on.
        if (jpeg.compare(at + 4, header.size(), header) == 0) {
            // The length is stored high byte first and counts its own two bytes but not the
            // marker, hence the 2 added below: bytes 12 34 give 0x1234 = 4660, and 4662 for the
            // whole segment. The casts to unsigned char keep bytes from 0x80 up from being
            // sign-extended.
            const auto length = (static_cast<std::size_t>(static_cast<unsigned char>(jpeg[at + 2])) << 8) |
                                static_cast<unsigned char>(jpeg[at + 3]);
            return {at, 2 + length};
        }
    }
    return {std::string::npos, 0};
}

// Stamps `source` into `stamped` as the plug-in does; the library's root code.
int Stamp(const fs::path& source, const fs::path& stamped) {
    // The session ends with this function, so all its objects are released before a caller reads
    // the stamped file.
    Session session;
    if (int code = session.Open(source)) return code;
    if (int code = RootOf(session.xmp->SetSetting(IPeltaXMPControl::kKeepPacket))) return code;
    if (int code = session.SetText(306, "2031:01:02 03:04:05")) return code;
    if (int code = session.SetText(305, "Orvel StorageServerPlugin 3.3 M")) return code;
    return session.Save(stamped);
}

TEST(MeridorStreamingSave, AJpegChangesOnlyInItsExifSegment) {
    Scratch scratch;
    const std::string source = fileText(kSamples / "DSC_0001.JPG");
    const auto [exifAt, exifLength] = ExifSegment(source);
    ASSERT_NE(exifAt, std::string::npos);
    ASSERT_EQ(Stamp(kSamples / "DSC_0001.JPG", scratch.folder / "stamped.JPG"), 0);
    const std::string stamped = fileText(scratch.folder / "stamped.JPG");
    // The new segment may differ in length from the old one, so what follows it is compared from
    // each file's own end of segment, not at equal offsets.
    const auto [newAt, newLength] = ExifSegment(stamped);
    EXPECT_EQ(newAt, exifAt) << "the Exif segment stays in its place";
    EXPECT_EQ(stamped.substr(0, newAt), source.substr(0, exifAt));
    EXPECT_EQ(stamped.substr(newAt + newLength), source.substr(exifAt + exifLength))
        << "every other segment and the image data byte for byte";
}

// The segments are read through a window of the file's head: an Exif segment
// whose marker or length lies across its end, or far beyond it, is found and
// stamped in its place as one near the start.
TEST(MeridorStreamingSave, AJpegWhoseExifLiesPastItsFirstSegmentsIsStampedInItsPlace) {
    Scratch scratch;
    const std::string sample = fileText(kSamples / "DSC_0001.JPG");
    ASSERT_EQ(sample.compare(0, 4, "\xFF\xD8\xFF\xE0"), 0) << "the sample starts with its JFIF segment";
    // SOI and the APP0 marker take 4 bytes, and the length at offset 4 counts itself, so the
    // segment ends at 4 plus that length: a length of 16 ends it at 20.
    const std::size_t jfifEnd = 4 + ((static_cast<std::size_t>(static_cast<unsigned char>(sample[4])) << 8) |
                                     static_cast<unsigned char>(sample[5]));
    // Each round writes one segment of at most 50000 bytes, which keeps the length within its 16
    // bits: 120000 bytes become 50000, 50000 and 20000. The length leaves out the two marker
    // bytes, so each round takes length + 2 off the rest. A last piece must have at least 4 bytes,
    // for marker and length. The payload of 'f' holds no 0xFF that ExifSegment could take for a
    // marker.
    auto filler = [](std::size_t bytes) {  // APP2 segments of `bytes` in all
        std::string segments;
        while (bytes > 0) {
            const std::size_t length = std::min<std::size_t>(bytes, 50000) - 2;
            segments += "\xFF\xE2";
            segments += static_cast<char>(length >> 8);
            segments += static_cast<char>(length & 0xFF);
            segments += std::string(length - 2, 'f');
            bytes -= length + 2;
        }
        return segments;
    };
    // The offsets shift the segment's first four bytes across 16384 one at a time: at 16381 the
    // length field is split by it, at 16382 the length starts on it, at 16383 the marker is split,
    // and at 16384 the marker starts on it. 65535 and 65536 do the last two at 64 KiB, and 150001
    // lies well beyond both.
    for (const std::size_t exifAt : {16381u, 16382u, 16383u, 16384u, 16385u, 65535u, 65536u, 150001u}) {
        SCOPED_TRACE(exifAt);
        const std::string source =
            sample.substr(0, jfifEnd) + filler(exifAt - jfifEnd) + sample.substr(jfifEnd);
        // Holds only if the sample's Exif segment follows directly on its JFIF segment, so this
        // checks the constructed file before anything is stamped.
        ASSERT_EQ(ExifSegment(source).first, exifAt);
        const fs::path picture = scratch.folder / ("far" + std::to_string(exifAt) + ".JPG");
        const fs::path stamped = scratch.folder / ("stamped" + std::to_string(exifAt) + ".JPG");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before Stamp opens it.
        std::ofstream(picture, std::ios::binary) << source;
        ASSERT_EQ(Stamp(picture, stamped), 0);
        const std::string result = fileText(stamped);
        const auto [oldAt, oldLength] = ExifSegment(source);
        const auto [newAt, newLength] = ExifSegment(result);
        EXPECT_EQ(newAt, oldAt);
        EXPECT_EQ(result.substr(0, newAt), source.substr(0, oldAt));
        EXPECT_EQ(result.substr(newAt + newLength), source.substr(oldAt + oldLength));
        EXPECT_EQ(ExifText(*ReadPicture(stamped), "Exif.Image.Software"), "Orvel StorageServerPlugin 3.3 M");
    }
}

TEST(MeridorStreamingSave, AJpegWhoseExifCannotBeReadIsNoPictureItStamps) {
    Scratch scratch;
    std::string jpeg = fileText(kSamples / "DSC_0001.JPG");
    const auto [at, length] = ExifSegment(jpeg);
    ASSERT_NE(at, std::string::npos);
    // Neither byte order nor directory: nothing of it can be read.
    const std::size_t payload = at + 4 + 6;
    // As many bytes go in as come out, so the segment's length field stays true and the rest of
    // the JPEG keeps its place.
    jpeg.replace(payload, at + length - payload, at + length - payload, 'Z');
    const fs::path source = scratch.folder / "damaged.jpg";
    const fs::path stamped = scratch.folder / "stamped.jpg";
    std::ofstream(source, std::ios::binary) << jpeg;

    EXPECT_EQ(Stamp(source, stamped), 1324) << "its tags would be lost in a stamp";
    EXPECT_FALSE(fs::exists(stamped));
    EXPECT_EQ(fileText(source), jpeg);
}

TEST(MeridorStreamingSave, AJpegWithoutExifGetsItAfterItsJfifSegment) {
    Scratch scratch;
    const std::string sample = fileText(kSamples / "DSC_0001.JPG");
    const auto [exifAt, exifLength] = ExifSegment(sample);
    // Cuts the whole Exif segment out of the sample, leaving the other bytes in their order.
    const std::string source = sample.substr(0, exifAt) + sample.substr(exifAt + exifLength);
    ASSERT_EQ(source.compare(0, 4, "\xFF\xD8\xFF\xE0"), 0) << "the sample starts with its JFIF segment";
    const std::size_t jfifEnd = 4 + ((static_cast<std::size_t>(static_cast<unsigned char>(source[4])) << 8) |
                                     static_cast<unsigned char>(source[5]));
    std::ofstream(scratch.folder / "plain.JPG", std::ios::binary) << source;
    ASSERT_EQ(Stamp(scratch.folder / "plain.JPG", scratch.folder / "stamped.JPG"), 0);
    const std::string stamped = fileText(scratch.folder / "stamped.JPG");
    const auto [newAt, newLength] = ExifSegment(stamped);
    EXPECT_EQ(newAt, jfifEnd);
    // Taking the new segment out again must give back the source exactly, which shows that the
    // insertion is the only change.
    EXPECT_EQ(stamped.substr(0, newAt) + stamped.substr(newAt + newLength), source);
    EXPECT_EQ(ExifText(*ReadPicture(scratch.folder / "stamped.JPG"), "Exif.Image.Software"),
              "Orvel StorageServerPlugin 3.3 M");
}

TEST(MeridorStreamingSave, ATiffKeepsItsBytesAndGetsANewFirstDirectory) {
    Scratch scratch;
    const std::string source = fileText(kSamples / "DSC_0002.TIF");
    ASSERT_EQ(Stamp(kSamples / "DSC_0002.TIF", scratch.folder / "stamped.TIF"), 0);
    const std::string stamped = fileText(scratch.folder / "stamped.TIF");
    ASSERT_GT(stamped.size(), source.size());
    // Bytes 4 to 7 are left out of both comparisons: they hold the offset of the first directory,
    // the one place in the copied part that a save has to change.
    EXPECT_EQ(stamped.substr(0, 4), source.substr(0, 4));
    EXPECT_EQ(stamped.substr(8, source.size() - 8), source.substr(8))
        << "strips, values and the old directory stay";
    auto before = ReadPicture(kSamples / "DSC_0002.TIF");
    auto after = ReadPicture(scratch.folder / "stamped.TIF");
    EXPECT_EQ(ExifText(*after, "Exif.Image.DateTime"), "2031:01:02 03:04:05");
    EXPECT_EQ(ExifText(*after, "Exif.Image.Software"), "Orvel StorageServerPlugin 3.3 M");
    for (const char* kept : {"Exif.Image.StripOffsets", "Exif.Image.ImageWidth", "Exif.Image.BitsPerSample",
                             "Exif.Photo.DateTimeOriginal", "Exif.Image.Model"}) {
        EXPECT_EQ(ExifText(*after, kept), ExifText(*before, kept)) << kept;
    }
}

// A small grey TIFF of either byte order, its size odd (the new directory must
// start on a word boundary), Software stored outside its entry.
std::string GreyTiff(bool bigEndian) {
    // Both marks hold a zero byte, so the length 4 is given; without it "MM" would lose its last
    // two bytes and "II*" its last one.
    std::string out = bigEndian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            // Big-endian output starts with the highest byte, little-endian with the lowest: 258
            // in two bytes becomes 01 02 or 02 01.
            const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
            out += static_cast<char>((value >> shift) & 0xFF);
        }
    };
    const char software[] = "Camera firmware 1.00";
    // The directory follows the 8-byte header: a 2-byte count, nine entries of 12 bytes and a
    // 4-byte link to the next directory, so the text starts at 8 + 2 + 108 + 4 = 122. It takes 21
    // bytes with its zero, and one padding byte brings the pixels to the even offset 144. Adding
    // or dropping an entry below means changing `entries` too, or these offsets go wrong.
    const uint32_t entries = 9, softwareAt = 8 + 2 + 12 * entries + 4,
                   pixelsAt = softwareAt + sizeof software + 1;
    put(8, 4);
    put(entries, 2);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        put(tag, 2);
        put(type, 2);
        put(count, 4);
        // A value of type 3 takes two bytes and sits at the front of the 4-byte field in either
        // byte order, so the padding comes after it. Other types here fill the field with a number
        // or an offset.
        put(value, type == 3 ? 2 : 4);
        if (type == 3) put(0, 2);
    };
    // TIFF wants the entries of a directory in ascending tag order, so a new one has to go in at
    // its place.
    entry(256, 3, 1, 16);
    entry(257, 3, 1, 12);
    entry(258, 3, 1, 8);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 1);
    entry(273, 4, 1, pixelsAt);
    entry(278, 3, 1, 12);
    entry(279, 4, 1, 16 * 12);
    // The text's 21 bytes do not fit into the 4-byte field, so the entry holds their offset
    // instead.
    entry(305, 2, sizeof software, softwareAt);
    // No further directory follows.
    put(0, 4);
    out.append(software, sizeof software);
    out += '\0';
    for (int i = 0; i < 16 * 12; ++i) out += static_cast<char>(i);
    out += '\x7f';  // an odd size
    return out;
}

TEST(MeridorStreamingSave, TiffsOfEitherByteOrderGetTheirNewDirectoryOnAWordBoundary) {
    for (const bool bigEndian : {false, true}) {
        Scratch scratch;
        const std::string source = GreyTiff(bigEndian);
        // Guards the premise: 144 bytes up to the pixels, 192 pixels and one extra byte make 337.
        // With an even size the alignment below would not be tested.
        ASSERT_EQ(source.size() % 2, 1u);
        std::ofstream(scratch.folder / "grey.TIF", std::ios::binary) << source;
        ASSERT_EQ(Stamp(scratch.folder / "grey.TIF", scratch.folder / "stamped.TIF"), 0) << bigEndian;
        const std::string stamped = fileText(scratch.folder / "stamped.TIF");
        EXPECT_EQ(stamped.substr(8, source.size() - 8), source.substr(8)) << bigEndian;
        const auto* header = reinterpret_cast<const Exiv2::byte*>(stamped.data());
        // The offset has to be read in the file's own byte order, whatever machine the test runs
        // on.
        const uint32_t firstIfd =
            Exiv2::getULong(header + 4, bigEndian ? Exiv2::bigEndian : Exiv2::littleEndian);
        // For the 337 bytes of this file the directory belongs at 338, with one byte of padding in
        // between.
        EXPECT_EQ(firstIfd, source.size() + 1) << "after the copied file, on a word boundary";
        auto after = ReadPicture(scratch.folder / "stamped.TIF");
        EXPECT_EQ(ExifText(*after, "Exif.Image.Software"), "Orvel StorageServerPlugin 3.3 M") << bigEndian;
        EXPECT_EQ(ExifText(*after, "Exif.Image.DateTime"), "2031:01:02 03:04:05") << bigEndian;
        EXPECT_EQ(ExifText(*after, "Exif.Image.ImageWidth"), "16") << bigEndian;
        EXPECT_EQ(ExifText(*after, "Exif.Image.StripOffsets"),
                  ExifText(*ReadPicture(scratch.folder / "grey.TIF"), "Exif.Image.StripOffsets"));
    }
}

TEST(MeridorStreamingSave, KeepsThePacketsAsTheOnlySetting) {
    Session session;
    EXPECT_EQ(RootOf(session.xmp->SetSetting(IPeltaXMPControl::kKeepPacket)), 0);
    EXPECT_EQ(RootOf(session.xmp->SetSetting(0)), 1);
}

// A packet with a namespace the metadata engine does not know (reading it
// registers the namespace) is kept byte for byte too.
TEST(MeridorStampPackets, APacketWithANamespaceOfItsOwnIsKept) {
    Scratch scratch;
    const fs::path source = scratch.folder / "DSC_0001.JPG";
    fs::copy_file(kSamples / "DSC_0001.JPG", source);
    const std::string packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:orvelcam=\"http://example.org/orvel-camera/1.0/\""
        " orvelcam:Lens=\"24-70\"/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    {
        std::unique_ptr<Exiv2::Image> image(Exiv2::ImageFactory::open(source.string()).release());
        image->readMetadata();
        image->setXmpPacket(packet);
        // Makes writeMetadata store the packet set above rather than one encoded from the parsed
        // XMP properties.
        image->writeXmpFromPacket(true);
        image->writeMetadata();
    }
    const std::string written = ReadPicture(source)->xmpPacket();  // as the engine wrote it
    // Without the custom namespace in the written file, the comparison at the end would hold
    // without testing what it is for.
    ASSERT_NE(written.find("orvelcam:Lens"), std::string::npos);
    const fs::path stamped = scratch.folder / "stamped.JPG";
    Session session;
    ASSERT_EQ(session.Open(source), 0);
    EXPECT_EQ(RootOf(session.xmp->SetSetting(IPeltaXMPControl::kKeepPacket)), 0);
    EXPECT_EQ(session.SetText(305, "Orvel StorageServerPlugin 3.3 M"), 0);
    ASSERT_EQ(session.Save(stamped), 0);
    auto after = ReadPicture(stamped);
    EXPECT_EQ(after->xmpPacket(), written);
    EXPECT_EQ(ExifText(*after, "Exif.Image.Software"), "Orvel StorageServerPlugin 3.3 M");
}

// A Minolta raw file wrapped around the sample TIFF: a format whose metadata the
// library reads but cannot write.
std::string MrwAround(const std::string& tiff) {
    // Cuts the value into four bytes, highest first; each conversion to char keeps only the low
    // eight bits.
    auto bigEndian = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    const auto size = static_cast<uint32_t>(tiff.size());
    // The outer length covers the inner block with its 8-byte head, a 4-byte name and a 4-byte
    // size: a TIFF of 1000 bytes gives 1008 outside and 1000 inside. The names start with a zero
    // byte, so their length has to be given.
    return std::string("\0MRM", 4) + bigEndian(8 + size) + std::string("\0TTW", 4) + bigEndian(size) + tiff;
}

// Each block has a session of its own, so no failure carries over into the next. The codes fall
// into three groups: 1100 for a source that does not exist, 1324 for content that cannot be read
// or saved as a picture, and 1 for arguments that are refused.
TEST(MeridorFailures, RootCodesSayWhatWentWrong) {
    Scratch scratch;
    const fs::path text = scratch.folder / "notes.JPG";
    std::ofstream(text) << "not a picture at all";
    const fs::path raw = scratch.folder / "raw.mrw";
    std::ofstream(raw, std::ios::binary) << MrwAround(fileText(kSamples / "DSC_0002.TIF"));

    {
        Session session;
        EXPECT_EQ(session.Open(scratch.folder / "missing.JPG"), 1100);
    }
    {
        Session session;
        EXPECT_EQ(session.Open(text), 1324);
    }
    {
        Session session;
        // Opening has to succeed here: that the format cannot be written shows first in the skip
        // value, and as an error only on Save.
        ASSERT_EQ(session.Open(raw), 0);
        EXPECT_EQ(session.SkipValue(), 1) << "a format the library cannot write asks to be skipped";
        EXPECT_EQ(session.Save(scratch.folder / "out.mrw"), 1324);
    }
    {
        Session session;
        ASSERT_EQ(session.Open(kSamples / "DSC_0001.JPG"), 0);
        // The sample's Software text needs 21 bytes with its zero.
        char small[4];
        EXPECT_EQ(RootOf(session.tags->GetValue(305, IPeltaTagControl::kTypeText, sizeof small, small, 0)), 1)
            << "a value that does not fit is refused, not cut";
        const PeltaFile empty;
        EXPECT_EQ(RootOf(session.output->Open(&empty, &empty)), 1);
        // The output was never opened, since the call above failed, so Save has no target and
        // refuses its arguments.
        EXPECT_EQ(RootOf(session.load->Save(session.output, session.iptc, session.xmp)), 1);
    }
    {
        // Cut before its image data: the metadata reads, but no picture can be saved from it.
        const std::string sample = fileText(kSamples / "DSC_0001.JPG");
        const fs::path cut = scratch.folder / "cut.JPG";
        std::ofstream(cut, std::ios::binary) << sample.substr(0, sample.find("\xFF\xDA"));
        Session session;
        ASSERT_EQ(session.Open(cut), 0);
        EXPECT_EQ(session.Save(scratch.folder / "out.JPG"), 1324);
    }
    EXPECT_EQ(RootOf(IPeltaLoad::CreateLoad(nullptr)), 1);
}

}  // namespace
