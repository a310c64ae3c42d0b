/*
 * Defines the special members of the transfer records and the small questions asked of their
 * flags. Embedding choices are read from one flag word in the record, while the folder questions
 * take the value to test as an argument. Comparisons of FTP settings go through OvvStringDataCmp
 * for their texts.
 */
#include <OvbKestonRTL/OvvStringFunctions.h>
#include <OvbKestonRTL/OvvTransferRecords.h>

#include "RecordPattern.h"

#include <string>

namespace {

// Bit 0x10000 is the switch for IPTC and the low 16 bits say what goes in. The values below
// 0x10000 all lie inside kEmbedIptcFields, so each of them also counts as data there.
constexpr unsigned int kEmbedProfile = 0x20000;
constexpr unsigned int kEmbedIptc = 0x10000;
constexpr unsigned int kEmbedIptcFields = 0xFFFF;
constexpr unsigned int kEmbedCameraFields = 0x1000;
constexpr unsigned int kEmbedIptcRecord = 0x1;
constexpr unsigned int kEmbedCameraLabel = 0x2;
constexpr unsigned int kEmbedCameraName = 0x4;

// The two masks do not overlap, so one value carries both choices: 0x201 answers yes to
// IsCreateEachCamera and to IsCopyFolder.
constexpr unsigned int kSubFolderMask = 0xF00;
constexpr unsigned int kCopyMask = 0xF;

// Needs all the given bits, where a plain `&` would accept one of them.
bool HasAll(unsigned int flags, unsigned int bits) { return (flags & bits) == bits; }

}  // namespace

OVV_DEFINE_COPYABLE_RECORD(COvvTransferSettingData);

bool COvvTransferSettingData::IsEmbeddedProfile() const { return (m_embeddingFlags & kEmbedProfile) != 0; }

// Any field bit is enough: 0x10004 counts as data, although IsEmbeddedCameraName says no because
// 0x1000 is missing.
bool COvvTransferSettingData::IsEmbeddedIPTCData() const {
    return (m_embeddingFlags & kEmbedIptc) && (m_embeddingFlags & kEmbedIptcFields) != 0;
}

// With the IPTC switch on, exactly one of this and IsEmbeddedIPTCData is true; with it off, both
// are false.
bool COvvTransferSettingData::IsEmbeddedIPTCPadding() const {
    return (m_embeddingFlags & kEmbedIptc) && (m_embeddingFlags & kEmbedIptcFields) == 0;
}

bool COvvTransferSettingData::IsEmbeddedIPTC() const {
    return HasAll(m_embeddingFlags, kEmbedIptc | kEmbedCameraFields | kEmbedIptcRecord);
}

bool COvvTransferSettingData::IsEmbeddedCameraLabel() const {
    return HasAll(m_embeddingFlags, kEmbedIptc | kEmbedCameraFields | kEmbedCameraLabel);
}

bool COvvTransferSettingData::IsEmbeddedCameraName() const {
    return HasAll(m_embeddingFlags, kEmbedIptc | kEmbedCameraFields | kEmbedCameraName);
}

bool COvvTransferSettingData::IsUseBackupDestination() const { return m_useBackupDestination != 0; }
bool COvvTransferSettingData::IsUsePrimarySetting() const { return m_usePrimarySetting != 0; }

bool COvvTransferSettingData::IsCreateSubFolder(unsigned int value) { return (value & kSubFolderMask) != 0; }
// Compares the whole masked field, not one bit: 0x300 makes IsCreateSubFolder true but matches
// neither 0x100 nor 0x200.
bool COvvTransferSettingData::IsCreateEachTransfer(unsigned int value) {
    return (value & kSubFolderMask) == 0x100;
}
bool COvvTransferSettingData::IsCreateEachCamera(unsigned int value) {
    return (value & kSubFolderMask) == 0x200;
}
bool COvvTransferSettingData::IsCreateDesignation(unsigned int value) {
    return (value & kSubFolderMask) == 0x400;
}
bool COvvTransferSettingData::IsCopyFolder(unsigned int value) { return (value & kCopyMask) == 1; }

OVV_DEFINE_COPYABLE_RECORD(COvvTransferSettingInfo);
OVV_DEFINE_COPYABLE_RECORD(COvvTransferInfoData);
OVV_DEFINE_COPYABLE_RECORD(COvvTransferItemInfoData);
OVV_DEFINE_COPYABLE_RECORD(COvvTransferFileInfo);
OVV_DEFINE_COPYABLE_RECORD(COvvTransferProgressData);
OVV_DEFINE_COPYABLE_RECORD(COvvTransferDeviceLimitData);
// Fixed records get only a default constructor and a destructor here, no copying members.
OVV_DEFINE_FIXED_RECORD(COvvTransferPreferenceData);
OVV_DEFINE_FIXED_RECORD(COvvSourceData);
OVV_DEFINE_FIXED_RECORD(COvvTransferSourceData);
OVV_DEFINE_FIXED_RECORD(COvvCameraDateSetData);

// One side of zero is enough to make the size not count.
bool COvvTransferSourceData::IsEffectiveImageSize() const { return m_imageWidth != 0 && m_imageHeight != 0; }

OVV_DEFINE_FIXED_RECORD(COvvFTPSettingData);

// The texts are compared exactly, with case. A field added to the record must be added here too,
// or differences in it go unnoticed.
bool COvvFTPSettingData::operator==(const COvvFTPSettingData& other) const {
    return m_value1 == other.m_value1 && OvvStringDataCmp(m_text1, other.m_text1) == 0 &&
           OvvStringDataCmp(m_text2, other.m_text2) == 0 && m_value2 == other.m_value2 &&
           OvvStringDataCmp(m_text3, other.m_text3) == 0 && m_flag1 == other.m_flag1 &&
           OvvStringDataCmp(m_text4, other.m_text4) == 0 && OvvStringDataCmp(m_text5, other.m_text5) == 0 &&
           m_flag2 == other.m_flag2 && m_flag3 == other.m_flag3 && m_value3 == other.m_value3;
}

bool COvvFTPSettingData::operator!=(const COvvFTPSettingData& other) const { return !(*this == other); }

OVV_DEFINE_COPYABLE_RECORD(COvvFavoriteFolderData);
OVV_DEFINE_COPYABLE_RECORD(COvvMakeTopPriorityData);

// Neither record macro yields this set: an assignment but no copy constructor.
COvvCustomMusicData::COvvCustomMusicData() = default;
COvvCustomMusicData& COvvCustomMusicData::operator=(const COvvCustomMusicData& other) = default;
COvvCustomMusicData::~COvvCustomMusicData() = default;

// The key alone decides; two records with different file names and the same key are equal.
bool COvvCustomMusicData::operator==(const COvvCustomMusicData& other) const { return m_key == other.m_key; }

// Returns 0 in both cases, also when `file` is null and nothing is written. "song" and "mp3" give
// "song.mp3"; an empty extension leaves the dot at the end.
unsigned int COvvCustomMusicData::GetCustomFile(COvvStringData* file) const {
    if (!file) return 0;
    const std::string joined = std::string(m_fileName.GetPtrUtf8()) + "." + m_extension.GetPtrUtf8();
    file->InitWithUtf8(joined.c_str());
    return 0;
}
