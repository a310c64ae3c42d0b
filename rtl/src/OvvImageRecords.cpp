/*
 * Instantiates the record macros for the image metadata types and writes by hand the constructors
 * that take member values and the list of tamsel kinds. Nested types go through the _IN form,
 * which is given the qualified name and the bare class name separately.
 */
#include <OvbKestonRTL/OvvImageRecords.h>

#include "RecordPattern.h"

OVV_DEFINE_COPYABLE_RECORD(COvvIPTCData);
OVV_DEFINE_COPYABLE_RECORD(COvvMultiIPTCData);
OVV_DEFINE_COPYABLE_RECORD(COvvIPTCPresetData);

OVV_DEFINE_COPYABLE_RECORD_IN(COvvMultiTamselData::COvvTamselItemData, COvvTamselItemData);

COvvMultiTamselData::COvvTamselItemData::COvvTamselItemData(const COvvStringData& first,
                                                            const COvvStringData& second)
    : m_text1(first), m_text2(second) {}

OVV_DEFINE_COPYABLE_RECORD_IN(COvvMultiTamselData::COvvTamselItem, COvvTamselItem);
OVV_DEFINE_COPYABLE_RECORD(COvvMultiTamselData);

// The old content is dropped first, so a second call with the same list adds no duplicates. The
// loop relies on the enumerators from kOvvMultiTamsel0 to kOvvMultiTamsel8 being consecutive
// integers.
void COvvMultiTamselData::GetSupportedDataList(std::vector<eOvvMultiTamselData>& list) {
    list.clear();
    for (int kind = kOvvMultiTamsel0; kind <= kOvvMultiTamsel8; ++kind)
        list.push_back(static_cast<eOvvMultiTamselData>(kind));
}

OVV_DEFINE_COPYABLE_RECORD_IN(COvvGeotagData::COvvGeotagDMS, COvvGeotagDMS);

COvvGeotagData::COvvGeotagDMS::COvvGeotagDMS(double degrees, double minutes, double seconds)
    : m_degrees(degrees), m_minutes(minutes), m_seconds(seconds) {}

OVV_DEFINE_COPYABLE_RECORD(COvvGeotagData);
OVV_DEFINE_COPYABLE_RECORD(COvvFocusArea);
OVV_DEFINE_COPYABLE_RECORD(COvvImagePropertyData);
OVV_DEFINE_COPYABLE_RECORD(COvvOrganizeImagePropertyData);
OVV_DEFINE_COPYABLE_RECORD(COvvRenameData);
OVV_DEFINE_COPYABLE_RECORD(COvvEditData);
OVV_DEFINE_FIXED_RECORD(COvvTaskEditData);
OVV_DEFINE_FIXED_RECORD(COvvTaskPropertyData);
