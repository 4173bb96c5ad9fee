// The render subsystems wired and started as the program starts them, for
// the tests and benchmarks that draw through the engine without the
// program: the resource subsystem given the device, the renderer and the
// shaders given the resources, the renderer and the camera given the
// device, then the camera, the lights and the renderer started.
// stopRenderStack stops them in the reverse order and leaves none of them
// holding the device or the resources, whether or not the start went
// through.
#pragma once

#include "engine/gfx/graphics_device.h"
#include "engine/render/data_only/sys_light.h"
#include "engine/render/sys_camera.h"
#include "engine/render/sys_render.h"
#include "engine/render/sys_shader.h"
#include "engine/resource/sys_resource.h"

namespace qel::test {

// Whether every subsystem started; the first that fails stops the start.
inline bool startRenderStack(GraphicsDevice& device, SysResource& resources) {
    SysRender& render = SysRender::instance();
    SysCamera& camera = SysCamera::instance();
    resources.setDevice(&device);
    render.setResources(&resources);
    SysShader::instance().setResources(&resources);
    render.setDevice(&device);
    camera.setDevice(&device);
    return camera.init() && SysLight::instance().init() && render.init();
}

inline void stopRenderStack(SysResource& resources) {
    SysRender& render = SysRender::instance();
    SysCamera& camera = SysCamera::instance();
    render.term();
    SysLight::instance().term();
    camera.term();
    render.setDevice(nullptr);
    camera.setDevice(nullptr);
    resources.term();
    resources.setDevice(nullptr);
    render.setResources(nullptr);
    SysShader::instance().setResources(nullptr);
}

}  // namespace qel::test
