// Value records of image metadata and of renaming and editing settings.
#pragma once

#include <OvbKestonRTL/COvvBuffer.h>
#include <OvbKestonRTL/COvvStringData.h>
#include <OvbKestonRTL/COvvTime.h>
#include <OvbKestonRTL/OvvExport.h>
#include <OvbKestonRTL/OvvRecordPattern.h>

#include <map>
#include <set>
#include <vector>

// Records of image metadata (IPTC entries, keyed item lists, geographic tags, image
// properties) and of renaming, organising and editing settings.

// IPTC entries by their unsigned key; a key may repeat, its entries keep the order in which
// they were inserted (a multimap inserts at the end of the equal range).
class OVV_EXPORT COvvIPTCData {
public:
    OVV_COPYABLE_RECORD(COvvIPTCData);

    std::multimap<unsigned int, COvvStringData> m_entries;
};

class OVV_EXPORT COvvMultiIPTCData {
public:
    OVV_COPYABLE_RECORD(COvvMultiIPTCData);

    COvvIPTCData m_entries;
    std::set<unsigned int> m_keys1;
    std::set<unsigned int> m_keys2;
    std::set<unsigned int> m_keys3;
};

class OVV_EXPORT COvvIPTCPresetData {
public:
    OVV_COPYABLE_RECORD(COvvIPTCPresetData);

    COvvIPTCData m_entries;
    int m_value = 0;
    COvvStringData m_text;
    std::set<unsigned int> m_keys;
};

class OVV_EXPORT COvvMultiTamselData {
public:
    enum eOvvMultiTamselData : int {
        kOvvMultiTamsel0 = 0,
        kOvvMultiTamsel1,
        kOvvMultiTamsel2,
        kOvvMultiTamsel3,
        kOvvMultiTamsel4,
        kOvvMultiTamsel5,
        kOvvMultiTamsel6,
        kOvvMultiTamsel7,
        kOvvMultiTamsel8,
    };

    class OVV_EXPORT COvvTamselItemData {
    public:
        OVV_COPYABLE_RECORD(COvvTamselItemData);
        COvvTamselItemData(const COvvStringData& first, const COvvStringData& second);

        COvvStringData m_text1;
        COvvStringData m_text2;
    };

    class OVV_EXPORT COvvTamselItem {
    public:
        OVV_COPYABLE_RECORD(COvvTamselItem);

        COvvStringData m_text;
        std::vector<COvvTamselItemData> m_items;
    };

    OVV_COPYABLE_RECORD(COvvMultiTamselData);

    // Empties `list`, then appends every kind of item, 0 to 8, in order.
    static void GetSupportedDataList(std::vector<eOvvMultiTamselData>& list);

    // One item per kind; kinds compare as signed numbers.
    std::map<eOvvMultiTamselData, COvvTamselItem> m_items;
};

class OVV_EXPORT COvvGeotagData {
public:
    // An angle in degrees, minutes and seconds.
    class OVV_EXPORT COvvGeotagDMS {
    public:
        OVV_COPYABLE_RECORD(COvvGeotagDMS);
        COvvGeotagDMS(double degrees, double minutes, double seconds);

        double m_degrees = 0;
        double m_minutes = 0;
        double m_seconds = 0;
    };

    OVV_COPYABLE_RECORD(COvvGeotagData);

    unsigned char m_byte1 = 0;
    unsigned char m_byte2 = 0;
    COvvGeotagDMS m_angle1;
    COvvGeotagDMS m_angle2;
    double m_value = 0;
    unsigned char m_bytes[4] = {};
    COvvStringData m_text;
    unsigned char m_flag = 1;
};

class OVV_EXPORT COvvFocusArea {
public:
    OVV_COPYABLE_RECORD(COvvFocusArea);

    int m_value1 = 0;
    int m_value2 = 0;
    int m_value3 = 0;
    int m_value4 = 0;
    int m_value5 = 0;
};

class OVV_EXPORT COvvImagePropertyData {
public:
    OVV_COPYABLE_RECORD(COvvImagePropertyData);

    unsigned char m_data[16] = {};
    int m_value1 = 0;
    int m_value2 = 0;
    COvvTime m_time;
    std::vector<COvvFocusArea> m_focusAreas;
    int m_value3 = 0;
    int m_value4 = 0;
};

class OVV_EXPORT COvvOrganizeImagePropertyData {
public:
    OVV_COPYABLE_RECORD(COvvOrganizeImagePropertyData);

    int m_value1 = 0;
    int m_value2 = 0;
    std::vector<unsigned long long> m_list;
};

class OVV_EXPORT COvvRenameData {
public:
    OVV_COPYABLE_RECORD(COvvRenameData);

    int m_value1 = 0;
    int m_value2 = 1;
    COvvStringData m_text1;
    COvvStringData m_text2;
    int m_value3 = 0;
    int m_value4 = 0;
    int m_value5 = 0;
    int m_value6 = 1;
    int m_value7 = 3;
    int m_value8 = 1;
    int m_value9 = 3;
    unsigned char m_flag1 = 0;
    int m_value10 = 10;
    int m_value11 = 0;
    int m_value12 = 0;
    int m_value13 = 0;
    int m_value14 = 0;
    unsigned char m_flag2 = 0;
};

class OVV_EXPORT COvvEditData {
public:
    OVV_COPYABLE_RECORD(COvvEditData);

    std::set<unsigned int> m_keys;
    std::map<unsigned int, int> m_values;
    std::map<unsigned int, COvvBuffer> m_buffers;
};

// Created empty and destroyed only.
class OVV_EXPORT COvvTaskEditData {
public:
    OVV_FIXED_RECORD(COvvTaskEditData);

    unsigned char m_data[24] = {};
    std::set<unsigned int> m_keys;
    std::map<unsigned int, int> m_values;
    std::map<unsigned int, COvvBuffer> m_buffers;
};

class OVV_EXPORT COvvTaskPropertyData {
public:
    OVV_FIXED_RECORD(COvvTaskPropertyData);

    unsigned long long m_value1 = 0;
    unsigned long long m_value2 = 0;
    unsigned long long m_value3 = 0;
    int m_value4 = 0;
    std::set<unsigned int> m_keys1;
    std::set<unsigned int> m_keys2;
    std::map<unsigned int, int> m_values1;
    std::map<unsigned int, int> m_values2;
    unsigned long long m_value5 = 0;
    int m_value6 = 0;
};
