/*
 * Instantiates the record macro for a set of record types and writes out COvvProfileImage by hand,
 * whose destructor releases an image pointer. Its copy constructor and its assignment share
 * CopyProfile.
 */
#include <OvbKestonRTL/OvvOtherRecords.h>

#include <Pelta/IPeltaImage.h>

#include "RecordPattern.h"

#include <cstring>

OVV_DEFINE_COPYABLE_RECORD(COvvProfileData);
COvvProfileImage::COvvProfileImage() = default;

COvvProfileImage::COvvProfileImage(const COvvProfileImage& other) { CopyProfile(other); }

COvvProfileImage& COvvProfileImage::operator=(const COvvProfileImage& other) {
    if (this != &other) CopyProfile(other);
    return *this;
}

COvvProfileImage::~COvvProfileImage() {
    if (m_image) m_image->Release();
}

// Carries over the two values, the whole text buffer and m_data, but not m_image. Each object
// therefore releases just the pointer it holds itself; a raw copy of that pointer without a
// further reference would be released twice.
void COvvProfileImage::CopyProfile(const COvvProfileImage& other) {
    m_value1 = other.m_value1;
    m_value2 = other.m_value2;
    std::memcpy(m_text, other.m_text, sizeof m_text);
    m_data = other.m_data;
}

OVV_DEFINE_COPYABLE_RECORD(COvvBitmapData);
OVV_DEFINE_COPYABLE_RECORD(COvvIconData);
OVV_DEFINE_COPYABLE_RECORD(COvvFontData);
OVV_DEFINE_COPYABLE_RECORD(COvvFunctionData);
OVV_DEFINE_COPYABLE_RECORD(COvvModuleData);
OVV_DEFINE_COPYABLE_RECORD(COvvActionData);
OVV_DEFINE_COPYABLE_RECORD(COvvWindowData);
OVV_DEFINE_COPYABLE_RECORD(COvvOutputData);
OVV_DEFINE_COPYABLE_RECORD(COvvFolderData);
OVV_DEFINE_COPYABLE_RECORD(COvvNodeData);
OVV_DEFINE_COPYABLE_RECORD(COvvRelationData);
OVV_DEFINE_COPYABLE_RECORD(COvvNameData);
OVV_DEFINE_COPYABLE_RECORD(COvvRQMData);
