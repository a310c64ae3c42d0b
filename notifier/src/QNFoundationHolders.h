// Holders of the notifier's process-wide objects: each ends its object when the holder ends
// (at program exit for the statics that hold them).
#pragma once

#include <memory>
#include <utility>

namespace QNFoundation {

// Holds one reference to a shared object and lets it go when the holder ends; whoever else holds
// the object keeps it alive.
template <class Object>
class CAutoNSObject {
public:
    CAutoNSObject() = default;
    explicit CAutoNSObject(std::shared_ptr<Object> object) : object_(std::move(object)) {}
    CAutoNSObject(const CAutoNSObject&) = delete;
    CAutoNSObject& operator=(const CAutoNSObject&) = delete;

    // Holds `object` instead; the reference held before is let go.
    void Set(std::shared_ptr<Object> object) { object_ = std::move(object); }
    Object* Get() const { return object_.get(); }
    Object* operator->() const { return object_.get(); }
    explicit operator bool() const { return object_ != nullptr; }

private:
    std::shared_ptr<Object> object_;
};

// Owns one object alone: Release() deletes it and forgets it, and so does the end of the holder.
template <class Object>
class CAutoPointer {
public:
    CAutoPointer() = default;
    explicit CAutoPointer(std::unique_ptr<Object> object) : object_(std::move(object)) {}
    CAutoPointer(const CAutoPointer&) = delete;
    CAutoPointer& operator=(const CAutoPointer&) = delete;
    ~CAutoPointer() { Release(); }

    void Release() { object_.reset(); }
    Object* Get() const { return object_.get(); }
    Object* operator->() const { return object_.get(); }
    explicit operator bool() const { return object_ != nullptr; }

private:
    std::unique_ptr<Object> object_;
};

}  // namespace QNFoundation
