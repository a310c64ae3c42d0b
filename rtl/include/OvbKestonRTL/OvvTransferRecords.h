// Value records of transfers and transfer preferences.
#pragma once

#include <OvbKestonRTL/COvvFilePath.h>
#include <OvbKestonRTL/COvvStringData.h>
#include <OvbKestonRTL/COvvTime.h>
#include <OvbKestonRTL/OvvExport.h>
#include <OvbKestonRTL/OvvRecordPattern.h>

#include <vector>

// Records of transfers, their sources and the transfer preferences. Fields that only carry a
// caller's numbers are named by their place; the library never reads them one by one.

class OVV_EXPORT COvvTransferSettingData {
public:
    // The special members are declared here and defined elsewhere, so a new field changes the size
    // of a record that other modules may already hold; the library and its callers have to be
    // built from the same header.
    OVV_COPYABLE_RECORD(COvvTransferSettingData);

    bool IsEmbeddedProfile() const;
    bool IsEmbeddedIPTCData() const;
    bool IsEmbeddedIPTCPadding() const;
    bool IsEmbeddedIPTC() const;
    bool IsEmbeddedCameraLabel() const;
    bool IsEmbeddedCameraName() const;
    bool IsUseBackupDestination() const;
    bool IsUsePrimarySetting() const;

    // Tests on a folder-creation value: its bits 0xF00 say which sub-folder, 0xF what is copied.
    static bool IsCreateSubFolder(unsigned int folderCreation);
    // The two parts of the value are independent and must be masked before they are compared. For
    // 0x201, masking with 0xF00 gives 0x200 and masking with 0xF gives 1; comparing the whole
    // value with 0x200 would fail. The tests are static, so they need no record and take the
    // number from wherever the caller keeps it.
    static bool IsCreateEachTransfer(unsigned int folderCreation);
    static bool IsCreateEachCamera(unsigned int folderCreation);
    static bool IsCreateDesignation(unsigned int folderCreation);
    static bool IsCopyFolder(unsigned int folderCreation);

    unsigned long long m_value1 = 0;
    // Unsigned, so that masks and shifts stay well defined up to the top bit; a new record has no
    // bit set.
    unsigned int m_embeddingFlags = 0;
    int m_value2 = 0;
    int m_value3 = 0;
    COvvStringData m_text1;
    // A byte rather than a bool: a number stored here is cut to its low eight bits, so the result
    // of a mask such as 0x100 would become 0. Reduce a condition to 0 or 1 before storing it.
    unsigned char m_flag1 = 0;
    int m_value4 = 0;
    unsigned char m_flag2 = 0;
    COvvStringData m_text2;
    COvvStringData m_text3;
    COvvFilePath m_path1;
    int m_value5 = 0;
    unsigned char m_flag3 = 0;
    int m_value6 = 0;
    unsigned char m_useBackupDestination = 0;
    unsigned char m_usePrimarySetting = 0;
    COvvFilePath m_path2;
    int m_value7 = 0;
    unsigned char m_flag4 = 0;
    int m_value8 = 0;
    unsigned char m_flags[9] = {};
};

class OVV_EXPORT COvvTransferSettingInfo {
public:
    OVV_COPYABLE_RECORD(COvvTransferSettingInfo);

    COvvFilePath m_path1;
    COvvStringData m_text1;
    COvvFilePath m_path2;
    COvvFilePath m_path3;
    COvvStringData m_text2;
    COvvFilePath m_path4;
};

class OVV_EXPORT COvvTransferInfoData {
public:
    OVV_COPYABLE_RECORD(COvvTransferInfoData);

    int m_value1 = 0;
    int m_value2 = 0;
    int m_value3 = 0;
};

class OVV_EXPORT COvvTransferItemInfoData {
public:
    OVV_COPYABLE_RECORD(COvvTransferItemInfoData);

    unsigned char m_data[16] = {};
    COvvFilePath m_path1;
    COvvFilePath m_path2;
    // The entries are held by value, so a copied item has its own list. Appending may move them
    // all, which ends the validity of pointers and references to earlier entries.
    std::vector<COvvTransferInfoData> m_list;
    int m_value = 0;
    COvvStringData m_text;
};

class OVV_EXPORT COvvTransferFileInfo {
public:
    OVV_COPYABLE_RECORD(COvvTransferFileInfo);

    unsigned long long m_value1 = 0;
    COvvFilePath m_path;
    int m_value2 = 0;
    int m_value3 = 0;
};

class OVV_EXPORT COvvTransferProgressData {
public:
    OVV_COPYABLE_RECORD(COvvTransferProgressData);

    unsigned long long m_value1 = 0;
    int m_value2 = 0;
    int m_value3 = 0;
    unsigned char m_data[32] = {};
};

class OVV_EXPORT COvvTransferDeviceLimitData {
public:
    OVV_COPYABLE_RECORD(COvvTransferDeviceLimitData);

    // The first three numbers start at 1 and the fourth at 0, so filling them with zeros does not
    // restore the state of a new record.
    int m_value1 = 1;
    int m_value2 = 1;
    int m_value3 = 1;
    int m_value4 = 0;
    unsigned char m_flag = 0;
};

class OVV_EXPORT COvvTransferPreferenceData {
public:
    // With copying deleted there is no implicit move either, so such a record is passed by
    // reference or pointer and cannot be an element of a vector that has to grow.
    OVV_FIXED_RECORD(COvvTransferPreferenceData);

    unsigned char m_flag = 0;
};

class OVV_EXPORT COvvSourceData {
public:
    OVV_FIXED_RECORD(COvvSourceData);

    unsigned long long m_value1 = 0;
    COvvFilePath m_path;
    COvvStringData m_text;
    unsigned long long m_value2 = 0;
    int m_value3 = 0;
    COvvTime m_time1;
    COvvTime m_time2;
    unsigned char m_data[8] = {};
    std::vector<unsigned long long> m_list;
};

class OVV_EXPORT COvvTransferSourceData {
public:
    OVV_FIXED_RECORD(COvvTransferSourceData);

    // True when both image dimensions are known (not 0).
    bool IsEffectiveImageSize() const;

    // Held by value and itself not copyable, so this record could not be made copyable without
    // first changing COvvSourceData.
    COvvSourceData m_source;
    // Zero stands for an unknown size, and one unknown side is enough to fail the test: 6000 by 0
    // is not effective, 6000 by 4000 is.
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    unsigned char m_data[20] = {};
    unsigned long long m_value1 = 0;
    unsigned short m_value2 = 0;
    COvvTime m_time;
    std::vector<unsigned long long> m_list;
};

class OVV_EXPORT COvvCameraDateSetData {
public:
    OVV_FIXED_RECORD(COvvCameraDateSetData);

    unsigned char m_data[12] = {};
    COvvTime m_time;
};

// Settings of an FTP destination; compared, never copied.
class OVV_EXPORT COvvFTPSettingData {
public:
    OVV_FIXED_RECORD(COvvFTPSettingData);

    // Every field equal: numbers and flags by value, texts by OvvStringDataCmp.
    bool operator==(const COvvFTPSettingData& other) const;
    // Has to stay the exact opposite of operator==, otherwise a check for changed settings and a
    // check for equal ones could disagree about the same pair.
    bool operator!=(const COvvFTPSettingData& other) const;

    // A field added to this list must also enter the comparison, or two settings that differ in it
    // alone would pass as equal.
    int m_value1 = 0;
    COvvStringData m_text1;
    COvvStringData m_text2;
    int m_value2 = 0;
    COvvStringData m_text3;
    // Flags are compared as numbers, so 1 and 2 differ although both are non-zero; store the same
    // value for the same state.
    unsigned char m_flag1 = 0;
    COvvStringData m_text4;
    COvvStringData m_text5;
    unsigned char m_flag2 = 0;
    unsigned char m_flag3 = 0;
    int m_value3 = 0;
};

class OVV_EXPORT COvvFavoriteFolderData {
public:
    OVV_COPYABLE_RECORD(COvvFavoriteFolderData);

    COvvStringData m_text1;
    COvvStringData m_text2;
    // Set in a new record, unlike the flags of the transfer settings, so a caller that wants it
    // off has to clear it.
    unsigned char m_flag = 1;
    int m_value = 0;
};

class OVV_EXPORT COvvMakeTopPriorityData {
public:
    OVV_COPYABLE_RECORD(COvvMakeTopPriorityData);

    std::vector<unsigned long long> m_list;
    int m_value1 = 0;
    unsigned long long m_value2 = 0;
};

// A piece of music chosen by the user, known by its key.
class OVV_EXPORT COvvCustomMusicData {
public:
    COvvCustomMusicData();
    // Neither record macro fits, since this record can be assigned but not copy-constructed. A
    // duplicate is made in two steps, by creating an empty record and then assigning to it;
    // initialising one record from another does not compile.
    COvvCustomMusicData(const COvvCustomMusicData&) = delete;
    COvvCustomMusicData& operator=(const COvvCustomMusicData& other);
    ~COvvCustomMusicData();

    // Equal keys make equal records; the texts take no part.
    bool operator==(const COvvCustomMusicData& other) const;
    // "<file name>.<extension>" into `file` (not null); always 0.
    unsigned int GetCustomFile(COvvStringData* file) const;

    unsigned long long m_value = 0;
    // The sole basis of equality. Two new records are equal because both keys are 0, so set the
    // key before searching or comparing, and keep keys distinct for different pieces.
    int m_key = 0;
    COvvStringData m_text;
    COvvStringData m_fileName;
    // Kept without its dot, because GetCustomFile puts one in: "song" and "mp3" give "song.mp3",
    // while ".mp3" would give "song..mp3".
    COvvStringData m_extension;
};
