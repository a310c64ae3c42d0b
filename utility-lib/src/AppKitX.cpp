/*
 * Moves views between hierarchies without losing them, logs responder chains and hands out the
 * current document. A view removed by unuseFromSuperview is held in a map behind g_detachedMutex;
 * useInView finds it there, adds it to the new parent and then drops the map's share. Logging does
 * not touch that state: it collects the responders first and writes one line for each.
 */
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <orvel/mutex.h>
#include <orvel/ui/window.h>
#include <orvel/value.h>

#include "Borrin/Edition1Members.h"
#include "Borrin/Logger.h"

namespace borrin::AppKitX {

namespace {

using orvel::ui::View;

orvel::Mutex g_detachedMutex;
// Views taken out of their hierarchy by unuseFromSuperview, kept alive until they are used again.
std::map<const View*, std::shared_ptr<View>>* g_detached ORVEL_GUARDED_BY(g_detachedMutex) = nullptr;

// Turns a plain view pointer into the shared one its superview owns. The view must have a
// superview, which both callers check first.
std::shared_ptr<View> HeldBySuperview(const View& view) {
    for (const auto& subview : view.superview()->subviews()) {
        if (subview.get() == &view) return subview;
    }
    return nullptr;
}

// "<ClassName: 0x...>", as the old descriptions of responders read.
std::string DescriptionOf(const orvel::ui::Object& object) {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&object));
    return "<" + object.className() + ": " + address + ">";
}

// The responders a key reaches in turn: the view, its superviews, then the window.
std::vector<const orvel::ui::Object*> ResponderChainOf(const orvel::ui::Object& responder) {
    std::vector<const orvel::ui::Object*> chain;
    const auto* view = dynamic_cast<const View*>(&responder);
    if (!view) return {&responder};
    for (const View* v = view; v; v = v->superview()) chain.push_back(v);
    if (const orvel::ui::Window* window = view->window()) chain.push_back(window);
    return chain;
}

}  // namespace

std::shared_ptr<orvel::ui::Document> current() {
    return orvel::ui::DocumentController::shared().currentDocument();
}

bool unuseFromSuperview(View* view) {
    if (!view || !view->superview()) return false;
    auto held = HeldBySuperview(*view);
    if (!held) return false;
    {
        // The map takes its share before the view leaves its parent; otherwise the view could be
        // destroyed when held goes out of scope. The lock is released before the hierarchy
        // changes.
        orvel::MutexLock lock(g_detachedMutex);
        if (!g_detached) g_detached = new std::map<const View*, std::shared_ptr<View>>;
        (*g_detached)[view] = held;
    }
    view->removeFromSuperview();
    return true;
}

bool useInView(View* view, View* parent) {
    // Adding a view below itself would make a loop, and one already somewhere under parent is left
    // where it is.
    if (!view || !parent || view->isDescendantOf(parent) || parent->isDescendantOf(view)) return false;
    std::shared_ptr<View> held;
    const bool detached = !view->superview();
    if (!detached) {
        held = HeldBySuperview(*view);
    } else {
        orvel::MutexLock lock(g_detachedMutex);
        if (g_detached) {
            if (const auto found = g_detached->find(view); found != g_detached->end()) held = found->second;
        }
    }
    // A view without a superview can be used only if unuseFromSuperview put it in the map; no
    // other owner is known here.
    if (!held) return false;
    parent->addSubview(held);
    if (detached) {
        orvel::MutexLock lock(g_detachedMutex);
        // The entry goes only after the parent has the view. The map must exist, since held was
        // found in it.
        g_detached->erase(view);
    }
    return true;
}

void logResponderChain(const orvel::ui::Object* responder) {
    static const LogDelegate delegate{NSAllocCStringWithFormatAndArguments, nullptr};
    static const LogInfo headingInfo{"logResponderChain", __LINE__};
    // The heading is logged even for a null responder, which then has no lines below it.
    LogFormat(&headingInfo, &delegate, "---------------------- ResponderChain ----------------------");
    if (!responder) return;
    static const LogInfo responderInfo{"logResponderChain", __LINE__};
    for (const orvel::ui::Object* each : ResponderChainOf(*responder)) {
        const orvel::Value description(DescriptionOf(*each));
        LogFormat(&responderInfo, &delegate, "%@", &description);
    }
}

}  // namespace borrin::AppKitX
