/*
 * Keeps the cross-run totals (four 32-bit numbers) and the zoom settings, with a start/stop clock
 * whose seconds are added to totalSec_ only when it stops. getTotalSec adds the open interval
 * without changing state. serialize stops the clock so the saved total includes the current run,
 * then restarts it at the same instant. The zoom setters pass each new value to a process-wide
 * hook, if one is installed.
 */
#include "game/world/global_record.h"

#include "game/world/common/version_file.h"

namespace {

// Shared by every GlobalRecord; null means the setters only store the value.
GlobalRecord::ZoomHook g_zoomHook = nullptr;
GlobalRecord::ZoomModeHook g_zoomModeHook = nullptr;

// A clock set back while the game runs counts as no time, not as 136 years.
std::uint32_t elapsed(std::int64_t from, std::int64_t to) {
    return to > from ? static_cast<std::uint32_t>(to - from) : 0u;
}

std::int64_t nowSeconds() {
    qel::LocalTime t;
    return qel::getLocalTime(t).seconds;
}

}  // namespace

// Zoom settings and clockStart_ are left as they are; the clock stops without adding its running
// time.
void GlobalRecord::init() {
    totalSec_ = 0;
    totalPlay_ = 0;
    bestLevel_ = 0;
    clearFlags_ = 0;
    running_ = false;
}

// With totalSec_ 100, a start at 1000 and now 1030, the answer is 130.
std::uint32_t GlobalRecord::getTotalSec(std::int64_t now) const {
    if (!running_) return totalSec_;
    return totalSec_ + elapsed(clockStart_.seconds, now);
}

std::uint32_t GlobalRecord::getTotalSec() const {
    return getTotalSec(nowSeconds());
}

void GlobalRecord::setClearFlag(std::uint32_t n, bool on) {
    // Bits wrap at 32, so n = 33 sets the same bit as n = 1.
    const std::uint32_t bit = 1u << (n % 32);
    clearFlags_ = on ? (clearFlags_ | bit) : (clearFlags_ & ~bit);
}

void GlobalRecord::setZoom(bool zoom) {
    zoom_ = zoom;
    if (g_zoomHook) g_zoomHook(zoom);
}

void GlobalRecord::setZoomHook(ZoomHook hook) {
    g_zoomHook = hook;
}

void GlobalRecord::setZoomMode(std::int32_t mode) {
    zoomMode_ = mode;
    if (g_zoomModeHook) g_zoomModeHook(mode);
}

void GlobalRecord::setZoomModeHook(ZoomModeHook hook) {
    g_zoomModeHook = hook;
}

void GlobalRecord::clockStart(std::int64_t now) {
    // A second start keeps the first start time, so no interval is lost or counted twice.
    if (running_) return;
    clockStart_ = qel::toLocalTime(now);
    running_ = true;
}

void GlobalRecord::clockStart() {
    clockStart(nowSeconds());
}

void GlobalRecord::clockStop(std::int64_t now) {
    // A stop while stopped adds nothing, so repeated stops are harmless.
    if (!running_) return;
    totalSec_ += elapsed(clockStart_.seconds, now);
    running_ = false;
}

void GlobalRecord::clockStop() {
    clockStop(nowSeconds());
}

bool GlobalRecord::serialize(VersionFile& file, std::int64_t now) {
    const bool wasRunning = running_;
    // Stopping folds the running interval into totalSec_ before it is copied, so a write saves the
    // current total.
    clockStop(now);
    // Read into locals first, so a failed read leaves every member unchanged.
    std::uint32_t numbers[4] = {totalSec_, totalPlay_, bestLevel_, clearFlags_};
    std::int32_t zoomMode = zoomMode_;
    std::uint8_t zoom = zoom_ ? 1 : 0;
    bool ok = file.serialize(numbers);
    // The zoom fields are in the stream only when holds(kZoomVersion); otherwise the current zoom
    // settings stay.
    if (ok && file.holds(kZoomVersion)) ok = file.serialize(zoomMode) && file.serialize(zoom);
    if (ok && file.isReadMode()) {
        totalSec_ = numbers[0];
        totalPlay_ = numbers[1];
        bestLevel_ = numbers[2];
        clearFlags_ = numbers[3];
        if (file.holds(kZoomVersion)) {
            // Stored directly rather than through setZoom/setZoomMode, so a read does not call the
            // hooks.
            zoomMode_ = zoomMode;
            zoom_ = zoom != 0;
        }
    }
    // Restarted at the same now, so no time is lost across the save or load.
    if (wasRunning) clockStart(now);
    return ok;
}

bool GlobalRecord::serialize(VersionFile& file) {
    return serialize(file, nowSeconds());
}
