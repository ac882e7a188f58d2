// The browser backend (WebAssembly): the 640x480 picture on the page's canvas, the page's key
// and mouse events as BIOS keys and mouse state, and the waits as sleeps that hand the thread
// back to the browser (Asyncify), so that a long render never freezes the page.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/backend.h"
#include "platform/host.h"
#include "platform/internal.h"
#include "platform/key_codes.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/video.h"

namespace platform {
namespace {

constexpr double frame_interval_ms = 16;     // at most about 60 presents a second
constexpr double refresh_interval_ms = 100;  // re-present for the cursor blink
// Work that waits for nothing still hands the thread to the browser this often, so that keys
// arrive and the page stays alive; each hand-over costs a few milliseconds of the timer.
constexpr double work_yield_interval_ms = 100;
constexpr unsigned wait_slice_ms = 10;
constexpr unsigned poll_slice_ms = 4;
constexpr const char* canvas_id = "#screen";

// clang-format off
// Copies the RGBA picture into the canvas, which is 640x480 pixels and scaled by the page.
EM_JS(void, page_present, (const uint8_t* rgba, int width, int height), {
    if (!Module.fplotImage) {
        const canvas = document.querySelector('#screen');
        Module.fplotContext = canvas.getContext('2d');
        Module.fplotImage = Module.fplotContext.createImageData(width, height);
    }
    Module.fplotImage.data.set(HEAPU8.subarray(rgba, rgba + width * height * 4));
    Module.fplotContext.putImageData(Module.fplotImage, 0, 0);
});

// Whether the program runs in a page (not under Node).
EM_JS(bool, page_exists, (), {
    return typeof document !== 'undefined';
});

// Writes the files of the program's folder back to the browser's storage.
EM_JS(void, page_store_files, (), {
    if (Module.fplotStoreFiles) Module.fplotStoreFiles();
});
// clang-format on

class WebBackend final : public Backend {
public:
    WebBackend() {
        const auto* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
        emscripten_set_keydown_callback(window, this, true, &WebBackend::on_key_down);
        emscripten_set_keyup_callback(window, this, true, &WebBackend::on_key_up);
        emscripten_set_mousemove_callback(canvas_id, this, true, &WebBackend::on_mouse);
        emscripten_set_mousedown_callback(canvas_id, this, true, &WebBackend::on_mouse);
        emscripten_set_mouseup_callback(canvas_id, this, true, &WebBackend::on_mouse);
        // A button released beyond the canvas is released all the same.
        emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false,
                                        &WebBackend::on_release_anywhere);
        last_yield_ = emscripten_get_now();
    }

    ~WebBackend() override {
        emscripten_html5_remove_all_event_listeners();
        page_store_files();
    }

    bool is_headless() const override { return false; }

    void pump() override {
        present_if_due();
        if (emscripten_get_now() - last_yield_ >= work_yield_interval_ms) sleep(0);
    }

    void wait(WaitKind kind, unsigned ms) override {
        if (kind != WaitKind::KeyTest) release_held_pointer();
        deliver_keys();
        switch (kind) {
        case WaitKind::KeyTest:
            pump_if_due();
            break;
        case WaitKind::KeyPoll:
            present_if_due();
            sleep(poll_slice_ms);
            break;
        case WaitKind::KeyRead:
            present_if_due();
            sleep(wait_slice_ms);
            break;
        case WaitKind::Delay: {
            const double end = emscripten_get_now() + ms;
            for (;;) {
                present_if_due();
                const double left = end - emscripten_get_now();
                if (left <= 0) break;
                sleep(static_cast<unsigned>(std::min<double>(left, wait_slice_ms)));
            }
            break;
        }
        }
    }

    // A page cannot move the host pointer.
    void warp_pointer(int, int) override {}

private:
    // Hands the thread to the browser: its events and timers run, then the program goes on
    // with the keys that came meanwhile.
    void sleep(unsigned ms) {
        emscripten_sleep(ms);
        last_yield_ = emscripten_get_now();
        deliver_keys();
    }

    static EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* event, void* self) {
        return static_cast<WebBackend*>(self)->key_down(*event) ? EM_TRUE : EM_FALSE;
    }
    static EM_BOOL on_key_up(int, const EmscriptenKeyboardEvent*, void* self) {
        static_cast<WebBackend*>(self)->keys_.key_up();
        return EM_FALSE;
    }
    static EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* event, void* self) {
        double css_w = 0, css_h = 0;
        emscripten_get_element_css_size(canvas_id, &css_w, &css_h);
        if (css_w <= 0 || css_h <= 0) return EM_FALSE;
        const int x = static_cast<int>(event->targetX * screen_width / css_w);
        const int y = static_cast<int>(event->targetY * screen_height / css_h);
        // The DOM's button bits are the driver's: 1 left, 2 right.
        static_cast<WebBackend*>(self)->pointer(type, {x, y, event->buttons & 3});
        return EM_TRUE;
    }

    static EM_BOOL on_release_anywhere(int type, const EmscriptenMouseEvent* event, void* self) {
        auto* backend = static_cast<WebBackend*>(self);
        const PointerState at = pointer_state();
        backend->pointer(type, {at.x, at.y, event->buttons & 3});
        return EM_FALSE;
    }

    struct PointerEvent {
        int x, y, buttons;
    };

    // The program reads the buttons as a state between its waits, so a press and its release
    // that arrive in the same hand-over (a quick click) would never be seen pressed: such a
    // release, and the moves after it, wait for the program's next wait.
    void pointer(int type, PointerEvent event) {
        if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) press_unseen_ = true;
        if (held_ || (type == EMSCRIPTEN_EVENT_MOUSEUP && press_unseen_)) {
            held_ = event;
            return;
        }
        mouse_set_state(event.x, event.y, event.buttons);
    }

    // At each wait the program has seen the state since the last one.
    void release_held_pointer() {
        press_unseen_ = false;
        if (!held_) return;
        mouse_set_state(held_->x, held_->y, held_->buttons);
        held_.reset();
    }

    // Queues what the press types; true when the page should not act on it as well.
    bool key_down(const EmscriptenKeyboardEvent& event) {
        const std::string_view key = event.key;
        const KeyAction action = keys_.key_down(key_press_from_dom(
            {event.code, key, event.ctrlKey != 0, event.shiftKey != 0, event.altKey != 0}));
        bool used = action.toggle_fullscreen || action.code.has_value();
        if (action.toggle_fullscreen) toggle_fullscreen();
        if (action.code) typed_.push_back(*action.code);
        // One character (not a key name such as "Enter") is the text the press types.
        const bool one_character =
            !key.empty() && (key.size() == 1 || static_cast<unsigned char>(key[0]) >= 0x80);
        if (one_character) {
            for (const uint16_t code : keys_.text(key)) {
                typed_.push_back(code);
                used = true;
            }
        }
        return used;
    }

    // Moves the keys the page has taken into the BIOS buffer while it has room. A busy page
    // runs its input events before its timers, so keys typed quickly (pasted, or sent by a
    // test) can arrive many at once while the program sleeps; they wait here for it instead
    // of overflowing its 15 keys.
    void deliver_keys() {
        while (!typed_.empty() && static_cast<std::size_t>(key_queue_size()) < key_queue_capacity) {
            key_push(typed_.front());
            typed_.pop_front();
        }
    }

    void toggle_fullscreen() {
        EmscriptenFullscreenChangeEvent state{};
        if (emscripten_get_fullscreen_status(&state) == EMSCRIPTEN_RESULT_SUCCESS &&
            state.isFullscreen) {
            emscripten_exit_fullscreen();
            return;
        }
        EmscriptenFullscreenStrategy strategy{};
        strategy.scaleMode = EMSCRIPTEN_FULLSCREEN_SCALE_ASPECT;
        strategy.canvasResolutionScaleMode = EMSCRIPTEN_FULLSCREEN_CANVAS_SCALE_NONE;
        strategy.filteringMode = EMSCRIPTEN_FULLSCREEN_FILTERING_NEAREST;
        emscripten_request_fullscreen_strategy(canvas_id, true, &strategy);
    }

    void present_if_due() {
        const double now = emscripten_get_now();
        const double since = now - last_present_;
        if (since < frame_interval_ms) return;
        const uint64_t generation = screen_generation();
        if (generation == presented_generation_ && since < refresh_interval_ms) return;
        compose(*rgb_);
        for (std::size_t p = 0; p < static_cast<std::size_t>(screen_width * screen_height); ++p) {
            std::copy_n(&(*rgb_)[p * 3], 3, &(*rgba_)[p * 4]);
            (*rgba_)[p * 4 + 3] = 255;
        }
        page_present(rgba_->data(), screen_width, screen_height);
        presented_generation_ = generation;
        last_present_ = now;
    }

    std::unique_ptr<std::array<uint8_t, screen_width* screen_height* 3>> rgb_ =
        std::make_unique<std::array<uint8_t, screen_width * screen_height * 3>>();
    std::unique_ptr<std::array<uint8_t, screen_width* screen_height* 4>> rgba_ =
        std::make_unique<std::array<uint8_t, screen_width * screen_height * 4>>();
    double last_present_ = -1e9;
    double last_yield_ = 0;
    uint64_t presented_generation_ = 0;
    KeyTranslator keys_;
    std::deque<uint16_t> typed_;  // keys taken from the page, not yet in the BIOS buffer
    bool press_unseen_ = false;
    std::optional<PointerEvent> held_;
};

}  // namespace

// In the page, the canvas; under Node with FPLOT_VIDEO=headless (the tests), the headless run.
std::unique_ptr<Backend> open_backend(std::string& reason) {
    const char* video = std::getenv("FPLOT_VIDEO");
    if (video != nullptr && std::strcmp(video, "headless") == 0)
        return make_headless_backend(reason);
    if (!page_exists()) {
        reason = "no page to draw on (set FPLOT_VIDEO=headless under Node)";
        return nullptr;
    }
    std::atexit(page_store_files);
    return std::make_unique<WebBackend>();
}

}  // namespace platform
