// Value records of profiles and application settings.
#pragma once

#include <OvbKestonRTL/COvvBuffer.h>
#include <OvbKestonRTL/COvvFilePath.h>
#include <OvbKestonRTL/COvvStringData.h>
#include <OvbKestonRTL/OvvExport.h>
#include <OvbKestonRTL/OvvRecordPattern.h>

#include <map>
#include <vector>

// Plain records that carry profile and settings values between callers, with public fields and no
// checks on what is stored in them. Records nest by value: a COvvFunctionData holds a
// COvvIconData, whose map holds COvvBitmapData, so copying a function copies its whole table of
// bitmaps. COvvProfileImage differs, because it owns an object through a raw pointer and its
// copies must leave that object behind. The image type is only declared here, as a pointer member
// needs no more, which spares including code the imaging framework's headers.
class IPeltaImage;

// Records of profiles and of application settings: bitmaps, icons, fonts, functions,
// modules, actions, windows, outputs, folders, nodes, relations and names.

class OVV_EXPORT COvvProfileData {
public:
    // Counts the terminating NUL, so a text has at most 1023 bytes. COvvProfileImage sizes its own
    // text by this constant as well, which keeps the two arrays equal in length.
    static constexpr unsigned int kTextSize = 1024;

    OVV_COPYABLE_RECORD(COvvProfileData);

    int m_value1 = 0;
    int m_value2 = 0;
    // A NUL-terminated text in the layout of PeltaFile.
    char m_text[kTextSize] = {};
    COvvBuffer m_data;
};

// A profile with an image of the imaging framework, which the record owns: destroying the
// record releases it. An image never passes to another record: a copy starts without one,
// and assignment keeps the target's own.
class OVV_EXPORT COvvProfileImage {
public:
    // The copy members cannot be the default ones: a copied pointer would make two records release
    // the same image. A field added to this record is therefore lost in copies until the copying
    // code names it.
    OVV_COPYABLE_RECORD(COvvProfileImage);

    int m_value1 = 0;
    int m_value2 = 0;
    char m_text[COvvProfileData::kTextSize] = {};
    COvvBuffer m_data;
    // Null while the record has no image. Writing a new pointer over an old one does not release
    // the old image, so whoever replaces it must release it first.
    IPeltaImage* m_image = nullptr;

private:
    void CopyProfile(const COvvProfileImage& other);
};

class OVV_EXPORT COvvBitmapData {
public:
    OVV_COPYABLE_RECORD(COvvBitmapData);

    unsigned long long m_value1 = 0;
    unsigned long long m_value2 = 0;
    unsigned long long m_value3 = 0;
};

class OVV_EXPORT COvvIconData {
public:
    OVV_COPYABLE_RECORD(COvvIconData);

    // Holds one bitmap per key and is walked in ascending key order, so keys inserted as 32, 16
    // come back as 16, 32. Looking up a missing key with operator[] inserts a bitmap of zeros; use
    // find to test for one.
    std::map<unsigned int, COvvBitmapData> m_bitmaps;
};

class OVV_EXPORT COvvFontData {
public:
    OVV_COPYABLE_RECORD(COvvFontData);

    unsigned long long m_value = 0;
};

class OVV_EXPORT COvvFunctionData {
public:
    OVV_COPYABLE_RECORD(COvvFunctionData);

    int m_value1 = 0;
    int m_value2 = 0;
    COvvStringData m_text;
    int m_value3 = 0;
    COvvIconData m_icon;
    unsigned char m_data[16] = {};
    int m_value4 = 0;
};

class OVV_EXPORT COvvModuleData {
public:
    OVV_COPYABLE_RECORD(COvvModuleData);

    int m_value1 = 0;
    int m_value2 = 0;
    int m_value3 = 0;
    COvvStringData m_text;
};

class OVV_EXPORT COvvActionData {
public:
    OVV_COPYABLE_RECORD(COvvActionData);

    int m_value1 = 0;
    COvvStringData m_text;
    int m_value2 = 0;
    int m_value3 = 0;
    unsigned char m_flag = 0;
};

class OVV_EXPORT COvvWindowData {
public:
    OVV_COPYABLE_RECORD(COvvWindowData);

    // Byte arrays have no alignment beyond one byte, so wider numbers have to be copied in and out
    // with memcpy rather than through a cast pointer.
    unsigned char m_data1[16] = {};
    unsigned char m_data2[8] = {};
};

class OVV_EXPORT COvvOutputData {
public:
    OVV_COPYABLE_RECORD(COvvOutputData);

    COvvFilePath m_path;
    COvvStringData m_text;
    // Starts at 1.0 while the other numbers start at 0, so a test against 0 does not recognise a
    // new record.
    double m_number = 1.0;
    unsigned long long m_value1 = 0;
    unsigned char m_data[16] = {};
    int m_value2 = 0;
    int m_value3 = 0;
    unsigned long long m_value4 = 0;
};

class OVV_EXPORT COvvFolderData {
public:
    OVV_COPYABLE_RECORD(COvvFolderData);

    unsigned char m_data[16] = {};
    COvvFilePath m_path;
    std::vector<unsigned long long> m_list;
};

class OVV_EXPORT COvvNodeData {
public:
    OVV_COPYABLE_RECORD(COvvNodeData);

    unsigned long long m_value1 = 0;
    COvvStringData m_text;
    int m_value2 = 0;
    int m_value3 = 0;
    unsigned long long m_value4 = 0;
    // The three lists are independent vectors: nothing here keeps their lengths equal or removes
    // repeated values.
    std::vector<unsigned long long> m_list1;
    std::vector<unsigned long long> m_list2;
    std::vector<unsigned long long> m_list3;
};

class OVV_EXPORT COvvRelationData {
public:
    OVV_COPYABLE_RECORD(COvvRelationData);

    unsigned long long m_value = 0;
    COvvStringData m_text;
    COvvFilePath m_path;
    unsigned char m_data[32] = {};
    std::vector<unsigned long long> m_list1;
    std::vector<unsigned long long> m_list2;
};

class OVV_EXPORT COvvNameData {
public:
    OVV_COPYABLE_RECORD(COvvNameData);

    unsigned long long m_value = 0;
    COvvStringData m_text;
};

class OVV_EXPORT COvvRQMData {
public:
    OVV_COPYABLE_RECORD(COvvRQMData);

    unsigned char m_data[16] = {};
    int m_value = 0;
    COvvStringData m_text1;
    COvvStringData m_text2;
};
