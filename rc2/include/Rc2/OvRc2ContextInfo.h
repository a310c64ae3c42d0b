// The records that travel with one localisation call: the controller's, the localisation
// plug-ins' and the auto-resize-and-move plug-ins'.
#pragma once

#include <cstdint>
#include <memory>

#include "Rc2/OvPluginClient.h"
#include "Rc2/Rc2LocalizedStringSearch.h"
#include "orvel/ui/geometry.h"

namespace orvel::ui {
class Object;
}

// Bits of the operation.
inline constexpr std::int32_t kRc2OperationLocalize = 1;
// The bits combine: 1 | 2 gives 3, the operation that rc2KeyToValue asks for.
inline constexpr std::int32_t kRc2OperationAutoResizeAndMove = 2;

// Unlike the localisation record, this one also carries the operation. Both derive directly from
// OvContextInfo, so a dynamic_cast to one kind yields null for the other although their lists have
// the same types.
class OvRc2ControllerPluginContextInfo : public OvContextInfo {
public:
    static std::unique_ptr<OvRc2ControllerPluginContextInfo> contextInfoWithOperation(std::int32_t operation,
                                                                                      Rc2TableList tables,
                                                                                      Rc2BundleList bundles);
    std::int32_t operation() const { return operation_; }
    void setOperation(std::int32_t operation) { operation_ = operation; }
    const Rc2TableList& tables() const { return tables_; }
    // Taken by value and moved in: the record owns its list, and later changes to the caller's
    // list do not reach it. A reference got earlier from tables() shows the new value.
    void setTables(Rc2TableList tables) { tables_ = std::move(tables); }
    const Rc2BundleList& bundles() const { return bundles_; }
    void setBundles(Rc2BundleList bundles) { bundles_ = std::move(bundles); }

private:
    // 0 has neither bit set, so until an operation is given the record asks for no work.
    std::int32_t operation_ = 0;
    // None is distinct from a list that is present but empty.
    Rc2TableList tables_;
    Rc2BundleList bundles_;
};

class OvRc2LZMPluginContextInfo : public OvContextInfo {
public:
    static std::unique_ptr<OvRc2LZMPluginContextInfo> contextInfoWithTables(Rc2TableList tables,
                                                                            Rc2BundleList bundles);
    const Rc2TableList& tables() const { return tables_; }
    void setTables(Rc2TableList tables) { tables_ = std::move(tables); }
    const Rc2BundleList& bundles() const { return bundles_; }
    void setBundles(Rc2BundleList bundles) { bundles_ = std::move(bundles); }

private:
    Rc2TableList tables_;
    Rc2BundleList bundles_;
};

// What the last auto-resize-and-move plug-in did; written for inspection, read by nothing else.
class OvRc2ARMPluginContextInfo : public OvContextInfo {
public:
    static std::unique_ptr<OvRc2ARMPluginContextInfo> contextInfo();
    const orvel::ui::Rect& oldFrame() const { return oldFrame_; }
    // Copies the rectangle, so the recorded frame stays as it was when the view is resized again.
    void setOldFrame(const orvel::ui::Rect& frame) { oldFrame_ = frame; }
    const orvel::ui::Rect& newFrame() const { return newFrame_; }
    void setNewFrame(const orvel::ui::Rect& frame) { newFrame_ = frame; }
    // The view or window last treated; it outlives the call the record belongs to.
    orvel::ui::Object* who() const { return who_; }
    // Stores the bare pointer without taking ownership; the record neither deletes the object nor
    // notices its destruction, so the pointer is only usable while the object lives.
    void setWho(orvel::ui::Object* who) { who_ = who; }

private:
    orvel::ui::Rect oldFrame_;
    orvel::ui::Rect newFrame_;
    // Null until a plug-in has recorded an object.
    orvel::ui::Object* who_ = nullptr;
};
