/*
 * Draws a message box with SDL itself rather than asking the window system for one. layout splits
 * the text at newlines, wraps each piece by font columns with sjisStep so that no character is
 * split, and sizes a window around the text and a centred row of buttons. paint draws that layout
 * onto a 32-bit ARGB canvas with the engine's Font. show opens an always-on-top window and runs
 * its own event loop until a button is chosen. It then drops the box's leftover events and pushes
 * back close and quit requests meant for other windows, answering the chosen index or -1.
 */
#include "platform/sdl/drawn_message_box.h"

#include <algorithm>
#include <cstring>

#include "engine/gfx/font.h"
#include "platform/font/font_face.h"
#include "platform/os/cp932.h"
#include "platform/sdl/x11_display_watch.h"

namespace qel {
namespace {

// Pixel sizes. kMinWidth bounds the whole box, margins included.
constexpr int kMargin = 16;
constexpr int kLineGap = 4;
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 12;
constexpr int kMinWidth = 280;
// ARGB8888 words, matching the canvas format show creates.
constexpr Uint32 kBackground = 0xFF383838;
constexpr Uint32 kTextColour = 0xFFF0F0F0;
constexpr Uint32 kButtonFace = 0xFF505050;
constexpr Uint32 kButtonEdge = 0xFF808080;
constexpr Uint32 kFocusEdge = 0xFFFFFFFF;

// A line cut into pieces of at most `columns` font columns, on whole
// characters.
void wrap(std::string_view line, int columns, std::vector<std::string>& out) {
    // With `columns` 4 and six one-column characters, "abcdef" gives "abcd" and "ef".
    std::size_t start = 0;
    std::size_t at = 0;
    int used = 0;
    while (at < line.size()) {
        const SjisStep step = sjisStep(line, at);
        // The `at > start` test puts a character wider than `columns` on a row of its own instead
        // of emitting an empty piece first.
        if (used + step.columns > columns && at > start) {
            out.emplace_back(line.substr(start, at - start));
            start = at;
            used = 0;
        }
        used += step.columns;
        at += static_cast<std::size_t>(step.length);
    }
    // The remainder goes out even when it is empty, so a blank line or a trailing newline still
    // takes a row.
    out.emplace_back(line.substr(start));
}

int columnsOf(std::string_view line) {
    int columns = 0;
    for (std::size_t at = 0; at < line.size();) {
        const SjisStep step = sjisStep(line, at);
        columns += step.columns;
        at += static_cast<std::size_t>(step.length);
    }
    return columns;
}

void fill(SDL_Surface* surface, const SDL_Rect& rect, Uint32 colour) {
    SDL_FillRect(surface, &rect, colour);
}

// Each edge lies inside `r`, so a focus frame of thickness 2 never grows the button.
void frame(SDL_Surface* surface, const SDL_Rect& r, int thickness, Uint32 colour) {
    fill(surface, {r.x, r.y, r.w, thickness}, colour);
    fill(surface, {r.x, r.y + r.h - thickness, r.w, thickness}, colour);
    fill(surface, {r.x, r.y, thickness, r.h}, colour);
    fill(surface, {r.x + r.w - thickness, r.y, thickness, r.h}, colour);
}

// Draws `text` (one line) with its cells' top-left corner at x, y.
void drawText(SDL_Surface* surface, const Font& font, std::string_view text, int x, int y,
              Uint32 colour) {
    // The caller locks the surface. Each pixel is written as a 32-bit word, which fits the canvas
    // show makes.
    auto* pixels = static_cast<Uint8*>(surface->pixels);
    font.layout(text, [&](std::int64_t cx, std::int64_t cy, const Glyph& g) {
        for (int gy = 0; gy < g.height; ++gy) {
            const std::int64_t py = y + cy + g.top + gy;
            // Rows and columns off the surface are skipped, so a glyph at an edge is clipped
            // rather than written outside the pixels.
            if (py < 0 || py >= surface->h) continue;
            auto* row = reinterpret_cast<Uint32*>(pixels + py * surface->pitch);
            for (int gx = 0; gx < g.width; ++gx) {
                const std::int64_t px = x + cx + g.left + gx;
                if (px < 0 || px >= surface->w) continue;
                // Any nonzero coverage sets the full colour, with no blending.
                if (g.coverage[static_cast<std::size_t>(gy * g.width + gx)] != 0) row[px] = colour;
            }
        }
    });
}

bool inside(const SDL_Rect& r, int x, int y) {
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

}  // namespace

DrawnMessageBox::Layout DrawnMessageBox::layout(const Font& font) const {
    Layout l;
    std::size_t start = 0;
    for (;;) {
        // substr with npos as its length takes the rest, so the last piece needs no end of its
        // own.
        const std::size_t end = text.find('\n', start);
        wrap(std::string_view(text).substr(start, end == std::string::npos ? end : end - start),
             kMaxColumns, l.lines);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    int columns = 0;
    for (const std::string& line : l.lines) columns = std::max(columns, columnsOf(line));
    l.lineHeight = font.cellHeight() + kLineGap;
    const int textWidth = columns * font.columnWidth();
    const int count = static_cast<int>(buttons.size());
    const int buttonsWidth = count * kButtonWidth + std::max(count - 1, 0) * kButtonGap;
    // Example: a longest row of 10 columns at 8 pixels gives 80, two buttons give 96*2+12 = 204,
    // and the floor is 280-32 = 248. The largest, 248, plus both margins gives 280.
    l.width = std::max({textWidth, buttonsWidth, kMinWidth - 2 * kMargin}) + 2 * kMargin;
    l.textX = kMargin;
    l.textY = kMargin;
    // With 2 rows of lineHeight 20: 16 + 40 + 16 = 72, so the box is 72 + 26 + 16 = 114 high.
    const int buttonY = kMargin + static_cast<int>(l.lines.size()) * l.lineHeight + kMargin;
    l.height = buttonY + kButtonHeight + kMargin;
    // Centres the row: a width of 280 and buttons 204 wide start the first button at 38.
    int x = (l.width - buttonsWidth) / 2;
    for (int i = 0; i < count; ++i) {
        l.buttons.push_back({x, buttonY, kButtonWidth, kButtonHeight});
        x += kButtonWidth + kButtonGap;
    }
    return l;
}

void DrawnMessageBox::paint(SDL_Surface* surface, const Font& font, const Layout& l,
                            int focused) const {
    SDL_LockSurface(surface);
    fill(surface, {0, 0, surface->w, surface->h}, kBackground);
    for (std::size_t i = 0; i < l.lines.size(); ++i) {
        drawText(surface, font, l.lines[i], l.textX, l.textY + static_cast<int>(i) * l.lineHeight,
                 kTextColour);
    }
    // Bounded by both vectors, so a layout with fewer rectangles than buttons is never read past
    // its end.
    for (std::size_t i = 0; i < buttons.size() && i < l.buttons.size(); ++i) {
        const SDL_Rect& r = l.buttons[i];
        fill(surface, r, kButtonFace);
        const bool focus = static_cast<int>(i) == focused;
        frame(surface, r, focus ? 2 : 1, focus ? kFocusEdge : kButtonEdge);
        const std::string& label = buttons[i].label;
        const int labelWidth = columnsOf(label) * font.columnWidth();
        drawText(surface, font, label, r.x + (r.w - labelWidth) / 2,
                 r.y + (r.h - font.cellHeight()) / 2, kTextColour);
    }
    SDL_UnlockSurface(surface);
}

int DrawnMessageBox::show(bool anyDriver) const {
    // A display gone since anything last read from it (the window system's
    // box, a child, may have been the one to see it) is never drawn on: its
    // window would wait for the display's answer for ever.
    if (buttons.empty() || X11DisplayWatch::hungUp() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return -1;
    // Balances the SDL_InitSubSystem above on every return, except when X11DisplayWatch reports
    // the display lost.
    struct VideoRef {
        ~VideoRef() {
            if (!X11DisplayWatch::lost()) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    } video;
    const char* driver = SDL_GetCurrentVideoDriver();
    // Only x11 and wayland count as drivers that show a window; any other driver needs
    // `anyDriver`.
    const bool seen =
        driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
    if (!seen && !anyDriver) return -1;
    FontDesc desc;
    desc.height = kFontHeight;
    const std::shared_ptr<Font> font = FontFace::create(desc);
    if (!font) return -1;
    const Layout l = layout(*font);
    SDL_Surface* canvas =
        SDL_CreateRGBSurfaceWithFormat(0, l.width, l.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!canvas) return -1;
    SDL_Window* window =
        SDL_CreateWindow(Cp932::toUtf8(caption).c_str(), SDL_WINDOWPOS_CENTERED,
                         SDL_WINDOWPOS_CENTERED, l.width, l.height, SDL_WINDOW_ALWAYS_ON_TOP);
    if (!window) {
        SDL_FreeSurface(canvas);
        return -1;
    }
    SDL_RaiseWindow(window);
    const Uint32 id = SDL_GetWindowID(window);
    const int count = static_cast<int>(buttons.size());
    // Return defaults to the first button and Escape to the last. When several buttons carry a
    // flag, the last of them wins.
    int onReturn = 0;
    int onEscape = count - 1;
    for (int i = 0; i < count; ++i) {
        if (buttons[static_cast<std::size_t>(i)].onReturn) onReturn = i;
        if (buttons[static_cast<std::size_t>(i)].onEscape) onEscape = i;
    }
    // Focus starts on the Return button, so Return, Enter or Space picks it unless the player
    // moves focus.
    int focused = onReturn;
    int chosen = -1;
    bool dirty = true;
    // Requests for the other windows (a close, the end of the program) end
    // the box as its own close does and are handed back after it; their
    // input is the box's.
    std::vector<SDL_Event> handBack;
    while (chosen < 0) {
        // The display went away under the box: nobody can answer it.
        if (X11DisplayWatch::lost()) {
            SDL_FreeSurface(canvas);
            return -1;
        }
        if (dirty) {
            paint(canvas, *font, l, focused);
            if (SDL_Surface* shown = SDL_GetWindowSurface(window)) {
                SDL_BlitSurface(canvas, nullptr, shown, nullptr);
                SDL_UpdateWindowSurface(window);
            }
            dirty = false;
        }
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, 250)) continue;
        switch (e.type) {
            case SDL_QUIT:
                handBack.push_back(e);
                chosen = onEscape;
                break;
            case SDL_WINDOWEVENT:
                // A close of another window also ends the box, with the Escape choice, and is
                // queued for handing back.
                if (e.window.windowID != id) {
                    if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                        handBack.push_back(e);
                        chosen = onEscape;
                    }
                } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    chosen = onEscape;
                } else {
                    // Any other event of the box's own window, such as an expose, repaints it from
                    // the canvas.
                    dirty = true;
                }
                break;
            case SDL_KEYDOWN:
                // Keys reported for no window (ID 0) are taken as the box's too.
                if (e.key.windowID != id && e.key.windowID != 0) break;
                switch (e.key.keysym.sym) {
                    case SDLK_RETURN:
                    case SDLK_KP_ENTER:
                    case SDLK_SPACE:
                        chosen = focused;
                        break;
                    case SDLK_ESCAPE:
                        chosen = onEscape;
                        break;
                    case SDLK_LEFT:
                        // Adding `count` before the modulo keeps the index non-negative: from 0
                        // with 3 buttons it wraps to 2.
                        focused = (focused + count - 1) % count;
                        dirty = true;
                        break;
                    case SDLK_RIGHT:
                    case SDLK_TAB:
                        focused = (focused + 1) % count;
                        dirty = true;
                        break;
                    default:
                        break;
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.windowID != id && e.button.windowID != 0) break;
                // The button rectangles do not overlap, so at most one matches a release.
                for (int i = 0; i < count; ++i) {
                    if (inside(l.buttons[static_cast<std::size_t>(i)], e.button.x, e.button.y))
                        chosen = i;
                }
                break;
            default:
                break;
        }
    }
    SDL_DestroyWindow(window);
    SDL_FreeSurface(canvas);
    // Nothing of the box's window reaches the game's window after it.
    SDL_PumpEvents();
    Uint32 gone = id;
    // Returning 0 drops an event. Window, key, motion and button events carrying the box's window
    // ID go; all others stay.
    SDL_FilterEvents(
        [](void* box, SDL_Event* e) -> int {
            const Uint32 of = *static_cast<Uint32*>(box);
            switch (e->type) {
                case SDL_WINDOWEVENT:
                    return e->window.windowID != of;
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    return e->key.windowID != of;
                case SDL_MOUSEMOTION:
                    return e->motion.windowID != of;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    return e->button.windowID != of;
                default:
                    return 1;
            }
        },
        &gone);
    // Pushed after the filter, so the handed-back requests are kept, in the order they came.
    for (SDL_Event& e : handBack) SDL_PushEvent(&e);
    return chosen;
}

}  // namespace qel
