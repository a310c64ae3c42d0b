// The record store: every operation reads the record file under the file's lock (a reading of an
// unchanged file is reused).
#pragma once

#include <optional>
#include <string>

#include "CQNARec2.h"

namespace QNARecLib2 {

// Results: 1 for success and 0 for failure, or a count.
class CQNARecLib2 {
public:
    int GetCountAll();
    int DeleteAll();
    int DeleteGroup(const std::string& group);
    int Delete(const std::string& group, const std::string& productName);
    int GetCountGroup(const std::string& group);
    int Write(const CQNARec2& record);
    // 1 when found and usable (its application still there, if one is recorded).
    int Read(const std::string& group, const std::string& productName, CQNARec2& record);
    int ReadAllArray(CQNARec2Array& array);
    int ReadGroupArray(const std::string& group, CQNARec2Array& array);

    // Sets the application path of a product the store holds (usable, as Read finds it), reading
    // and writing under one lock so that no other writer's update in between is reverted.
    enum class PathWrite { NoProduct, Refused, Written, Failed };
    PathWrite WritePath(const std::string& group, const std::string& productName,
                        const std::optional<std::string>& path);
};

}  // namespace QNARecLib2
