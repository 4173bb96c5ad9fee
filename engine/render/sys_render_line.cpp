/*
 * Queues screen-space line commands taken from the shared MethodBuffer, and draws each one through
 * the graphics device when it executes. The lineObject_ flag, set by init and cleared by term,
 * gates both execute and describe. A line queued while the flag is down draws nothing and adds
 * nothing to the digest.
 */
#include "engine/render/sys_render_line.h"

#include "engine/gfx/graphics_device.h"
#include "engine/render/picture_digest.h"
#include "engine/render/render_key.h"
#include "engine/render/sys_render.h"

namespace qel {

SysRenderLine& SysRenderLine::instance() {
    static SysRenderLine system;
    return system;
}

// Also run on a device reset to raise the flag again.
bool SysRenderLine::init() {
    methods_ = &MethodBuffer<MethodLine>::instance();
    lineObject_ = true;
    return true;
}

bool SysRenderLine::drawLine(int viewport, const LineDesc& line) {
    // Checked before taking a method, so a refused line uses no buffer entry.
    if (line.count < 2 || line.count > LineDesc::kMaxPoints) return false;
    // Lines may be queued before init.
    if (!methods_) methods_ = &MethodBuffer<MethodLine>::instance();
    MethodLine* m = methods_->get();
    if (!m) return false;
    m->line = line;
    return SysRender::instance().pushMethod(kKindLine, viewport, 0, m);
}

bool SysRenderLine::MethodLine::describe(PictureDigest& digest) const {
    // Drawn only while the line object stands (term drops it).
    if (!SysRenderLine::instance().hasLineObject()) return true;
    digest.add(line.count);
    for (std::uint32_t i = 0; i < line.count && i < LineDesc::kMaxPoints; ++i) {
        digest.addFloat(line.points[i].x);
        digest.addFloat(line.points[i].y);
    }
    digest.add(line.colour.argb());
    return true;
}

void SysRenderLine::MethodLine::execute() {
    GraphicsDevice* device = SysRender::instance().device();
    if (!device || !SysRenderLine::instance().hasLineObject()) return;
    LinePoint points[LineDesc::kMaxPoints];
    // drawLine has already bounded count to 5, the array's size.
    for (std::uint32_t i = 0; i < line.count; ++i) points[i] = {line.points[i].x, line.points[i].y};
    device->drawLine(std::span<const LinePoint>(points, line.count), line.colour.argb());
}

}  // namespace qel
