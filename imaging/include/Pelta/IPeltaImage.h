// IPeltaImage: libPelta10's tiled image.
#pragma once

#include <Pelta/IPeltaDataSource.h>
#include <Pelta/PeltaTypes.h>

class IPeltaManager;

// The library's tiled image, made by IPeltaManager::CreateImage and ended by Release.
// Its operations follow the 28 slots of IPeltaDataSource; their order is part of the
// library's binary interface.
class IPeltaImage : public IPeltaDataSource {
public:
    virtual void Release() = 0;
    virtual IPeltaManager* GetManager() const = 0;
    virtual IPeltaImage* GetImage() = 0;
    virtual int GetCacheMode() const = 0;
    virtual void SetCacheMode(int cacheMode) = 0;
    // Tiles of a new size or format keep their memory, but their pixels are no longer valid.
    virtual IPeltaError* SetSize(int width, int height) = 0;
    virtual IPeltaError* SetFormat(int format) = 0;
    virtual IPeltaError* SetResolution(double resolution) = 0;
    virtual IPeltaError* SetTransform(bool flag, bool extraFlag, double value) = 0;
    virtual IPeltaError* SetPalette(const PeltaPalette* palette) = 0;
    virtual IPeltaError* SetPixel(const PeltaPixel* pixel, int x, int y) = 0;
    virtual int GetRectDataSize(int width, int height, int* rowBytes) const = 0;
    virtual IPeltaError* ReadData(void* buffer, int rowBytes, const PeltaRect& rect) const = 0;
    // `data` holds the rectangle's pixels row after row, `rowBytes` apart, laid out as
    // GetDataSize says.
    virtual IPeltaError* WriteData(const void* data, int rowBytes, const PeltaRect* rect) = 0;
    virtual IPeltaError* WriteDataWithTransform(const void* data, int rowBytes, bool flag,
                                                const PeltaRect* rect, double value) = 0;

protected:
    ~IPeltaImage() override = default;
};
