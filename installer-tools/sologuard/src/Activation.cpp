/*
 * Finds the topmost window belonging to a process and asks the window manager to activate it, over
 * an X connection that lives for one call. activateFrontWindowOf drives Display in a fixed order:
 * connect, find the window, obtain a server time, send the request; a step that yields nothing
 * ends the run with false. The steps share the connection, the default screen number and the EWMH
 * atoms, so usable() must hold before the others are called.
 */
#include "Activation.h"

#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

namespace sologuard {

namespace {

// How long the server may take to answer the property change that gives the timestamp.
constexpr std::chrono::milliseconds kServerAnswer{2000};

class Display {
public:
    Display() : connection_(xcb_connect(nullptr, &screen_)) {
        // xcb_connect returns an object even on failure, so the error has to be asked for; the &&
        // keeps the atom requests off a failed connection.
        usable_ = !xcb_connection_has_error(connection_) &&
                  xcb_ewmh_init_atoms_replies(&ewmh_, xcb_ewmh_init_atoms(connection_, &ewmh_), nullptr);
    }
    ~Display() {
        // Only a successful init leaves EWMH data to wipe, whereas xcb_disconnect is due for a
        // failed connection too.
        if (usable_) xcb_ewmh_connection_wipe(&ewmh_);
        xcb_disconnect(connection_);
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool usable() const { return usable_; }

    // The topmost managed window of the process, by the window manager's stacking order.
    std::optional<xcb_window_t> frontWindowOf(pid_t pid) {
        xcb_ewmh_get_windows_reply_t stacking;
        if (!xcb_ewmh_get_client_list_stacking_reply(
                &ewmh_, xcb_ewmh_get_client_list_stacking(&ewmh_, screen_), &stacking, nullptr))
            return std::nullopt;
        std::optional<xcb_window_t> found;
        // The list runs from bottom to top, so the walk starts at its end. The counter stays one
        // above the index, so three windows are read as 2, 1, 0 and an empty list is skipped
        // without unsigned wraparound.
        for (std::uint32_t i = stacking.windows_len; i > 0 && !found; --i) {
            std::uint32_t owner = 0;
            if (xcb_ewmh_get_wm_pid_reply(&ewmh_, xcb_ewmh_get_wm_pid(&ewmh_, stacking.windows[i - 1]),
                                          &owner, nullptr) &&
                pid_t(owner) == pid)
                found = stacking.windows[i - 1];
        }
        xcb_ewmh_get_windows_reply_wipe(&stacking);
        return found;
    }

    // A timestamp from the server: the time of a property change on a window of our own.
    std::optional<xcb_timestamp_t> serverTime() {
        const xcb_screen_t* screen = screenData();
        if (!screen) return std::nullopt;
        const xcb_window_t window = xcb_generate_id(connection_);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        // Appending zero bytes leaves the property's content as it was, yet the server still
        // reports a change, stamped with its time. The event mask is already set at creation, so
        // this change cannot be missed.
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            0, "");
        // Polling does not send buffered requests; without the flush the loop would wait out its
        // deadline for an answer to nothing.
        xcb_flush(connection_);
        std::optional<xcb_timestamp_t> time;
        const auto deadline = std::chrono::steady_clock::now() + kServerAnswer;
        while (!time && !xcb_connection_has_error(connection_)) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(connection_),
                                                                             &std::free);
            if (!event) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0) break;
                pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
                ::poll(&readable, 1, int(left.count()));
                continue;
            }
            // The top bit marks events sent by another client, so it is masked off before the type
            // is compared.
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
                if (change->window == window) time = change->time;
            }
        }
        xcb_destroy_window(connection_, window);
        return time;
    }

    bool requestActivation(xcb_window_t window, xcb_timestamp_t time) {
        xcb_window_t active = XCB_NONE;
        if (!xcb_ewmh_get_active_window_reply(&ewmh_, xcb_ewmh_get_active_window(&ewmh_, screen_), &active,
                                              nullptr))
            active = XCB_NONE;
        xcb_ewmh_request_change_active_window(&ewmh_, screen_, window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                              time, active);
        // A round trip: the request has reached the server when the process goes.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        return !xcb_connection_has_error(connection_);
    }

private:
    const xcb_screen_t* screenData() const {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it))
            if (i == screen_) return it.data;
        return nullptr;
    }

    // Must stay declared before connection_: members initialize in this order, and xcb_connect
    // writes the screen number here. Declared later, the 0 would overwrite it.
    int screen_ = 0;
    xcb_connection_t* connection_;
    xcb_ewmh_connection_t ewmh_{};
    bool usable_ = false;
};

}  // namespace

bool activateFrontWindowOf(pid_t pid) {
    Display display;
    if (!display.usable()) return false;
    const auto window = display.frontWindowOf(pid);
    if (!window) return false;
    const auto time = display.serverTime();
    return time && display.requestActivation(*window, *time);
}

}  // namespace sologuard
