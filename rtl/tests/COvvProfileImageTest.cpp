/*
 * Checks who owns the image of a COvvProfileImage: copying or assigning a record carries over its
 * number, text and data bytes but not the image, which the record releases when it is destroyed.
 * The fixture creates a real Pelta image and connects a recorder to it, so the release shows up as
 * a source-destroyed notification that the test can count. The manager has to exist before an
 * image is created, and the recorder has to outlive the images that notify it.
 */
#include <OvbKestonRTL/OvvOtherRecords.h>

#include <Pelta/IPeltaConnections.h>
#include <Pelta/IPeltaDataDestination.h>
#include <Pelta/IPeltaImage.h>
#include <Pelta/IPeltaManager.h>
#include <Pelta/PeltaFile.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Hears every data notification of the images it is connected to.
class RecordingDestination : public IPeltaDataDestination {
public:
    IPeltaError* ReceiveDataNotification(IPeltaDataSource*, int message, void*) override {
        messages.push_back(message);
        return nullptr;
    }
    int Count(int message) const {
        return static_cast<int>(std::count(messages.begin(), messages.end(), message));
    }

    std::vector<int> messages;
};

class ProfileImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        PeltaFile swap;
        swap = (m_folder / "swap").c_str();
        IPeltaError* error =
            IPeltaManager::_CreatePeltaManager(IPeltaManager::kVersion, &m_manager, swap, 4, 65536, 0);
        if (error) error->Release();
        ASSERT_NE(m_manager, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when the manager may still be
        // null. The recorder is a member and is destroyed later, so a notification sent during
        // this release still finds it.
        if (m_manager) m_manager->Release();
    }

    // A real image with the recorder connected to it.
    IPeltaImage* ConnectedImage() {
        IPeltaImage* image = nullptr;
        IPeltaError* error = m_manager->CreateImage(&image, 0);
        EXPECT_EQ(error, nullptr);
        if (error) error->Release();
        if (!image) return nullptr;
        error = PeltaDataConnect(image, &m_recorder);
        EXPECT_EQ(error, nullptr);
        if (error) error->Release();
        return image;
    }

    ovvtest::TempFolder m_folder;
    IPeltaManager* m_manager = nullptr;
    RecordingDestination m_recorder;
};

TEST_F(ProfileImageTest, TheImageIsReleasedOnceAndNeverShared) {
    {
        // The record is on the heap so that delete ends it at a known point, between the counts of
        // 0 and 1.
        auto* record = new COvvProfileImage;
        record->m_image = ConnectedImage();
        ASSERT_NE(record->m_image, nullptr);
        record->m_value1 = 3;
        std::strcpy(record->m_text, "/profiles/Display.icc");
        std::memcpy(record->m_data.Allocate(4), "icc!", 4);

        COvvProfileImage copy(*record);
        EXPECT_EQ(copy.m_image, nullptr);
        EXPECT_EQ(copy.m_value1, 3);
        EXPECT_STREQ(copy.m_text, "/profiles/Display.icc");
        EXPECT_NE(copy.m_data.GetBuffer(), record->m_data.GetBuffer());

        COvvProfileImage assigned;
        assigned = *record;
        EXPECT_EQ(assigned.m_image, nullptr);
        EXPECT_EQ(std::memcmp(assigned.m_data.GetBuffer(), "icc!", 4), 0);

        // Assignment keeps the target's own image; to itself it changes nothing.
        *record = copy;
        // The image of copy is null, so this would fail if assignment took over the source's image
        // pointer.
        EXPECT_NE(record->m_image, nullptr);
        const COvvProfileImage& itself = *record;
        *record = itself;
        EXPECT_NE(record->m_image, nullptr);
        EXPECT_EQ(m_recorder.Count(kPeltaSourceDestroyed), 0);

        delete record;
        EXPECT_EQ(m_recorder.Count(kPeltaSourceDestroyed), 1);
    }
    // The copies held no image and released nothing.
    EXPECT_EQ(m_recorder.Count(kPeltaSourceDestroyed), 1);

    // A record without an image releases nothing.
    { const COvvProfileImage empty; }
    EXPECT_EQ(m_recorder.Count(kPeltaSourceDestroyed), 1);
}

}  // namespace
