#include "engine/render/sys_render_sprite.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

#include "engine/render/picture_digest.h"
#include "engine/render/render_key.h"
#include "engine/render/render_states.h"
#include "engine/render/shader_base.h"
#include "engine/render/sprite_desc.h"
#include "engine/render/sys_render.h"
#include "engine/render/sys_shader.h"
#include "engine/resource/render_target.h"
#include "engine/resource/sys_resource.h"

namespace qel {
namespace {

// The sprite's six vertices: two triangles, (top-left, top-right,
// bottom-left) and (bottom-right, bottom-left, top-right).
constexpr int kQuadOrder[6] = {0, 1, 2, 3, 2, 1};

struct TextureSize {
    float width = 1.0f;  // the sprite's size when the description says 0
    float height = 1.0f;
    float allocatedWidth = 1.0f;  // what texture coordinates run across
    float allocatedHeight = 1.0f;
};

// The texture the sprite draws with, or null for the white target. The
// state is read first, under the resource's lock: only a loaded texture's
// sizes may be read.
ResTexture* drawableTexture(ResTexture* texture, const SpriteDesc& desc, TextureSize& size) {
    if (!texture) return nullptr;
    if (texture->getState() != ResBase::kLoaded || !texture->getSurface()) {
        // Still loading or failed: white at the description's own size, so
        // a width of 0 stays 0 and draws nothing, as the empty picture did.
        size.width = static_cast<float>(desc.width);
        size.height = static_cast<float>(desc.height);
        return nullptr;
    }
    size.width = static_cast<float>(texture->getWidth());
    size.height = static_cast<float>(texture->getHeight());
    size.allocatedWidth = static_cast<float>(texture->getSurface()->width());
    size.allocatedHeight = static_cast<float>(texture->getSurface()->height());
    return texture;
}

}  // namespace

SysRenderSprite& SysRenderSprite::instance() {
    static SysRenderSprite system;
    return system;
}

void SysRenderSprite::MethodSprite::set(const SpriteDesc& desc) {
    TextureSize size;
    texture = drawableTexture(desc.texture(), desc, size);
    stateWord = desc.stateWord;
    shaderSet = desc.shaderSet;

    const float w = desc.width != 0 ? static_cast<float>(desc.width) : size.width;
    const float h = desc.height != 0 ? static_cast<float>(desc.height) : size.height;

    // Scale, then rotation (rows (cos, sin), (-sin, cos)), then the move to
    // the position, as a 2-D affine map; the user matrix comes last.
    float m11 = desc.scaleX, m12 = 0.0f, m21 = 0.0f, m22 = desc.scaleY;
    if (desc.rotation != 0.0f) {
        const float c = std::cos(desc.rotation);
        const float s = std::sin(desc.rotation);
        m11 = desc.scaleX * c;
        m12 = desc.scaleX * s;
        m21 = -desc.scaleY * s;
        m22 = desc.scaleY * c;
    }
    const bool user = !(desc.user == Matrix::IDENTITY);
    const float left = -desc.anchorX * w;
    const float top = -desc.anchorY * h;
    const float right = (1.0f - desc.anchorX) * w;
    const float bottom = (1.0f - desc.anchorY) * h;
    const float px[4] = {left, right, left, right};
    const float py[4] = {top, top, bottom, bottom};

    // Each step four lanes wide, the same sums in each lane, so that the
    // compiler may do them side by side: queuing costs this per sprite.
    const float sx = static_cast<float>(desc.sourceX);
    const float sy = static_cast<float>(desc.sourceY);
    const float spans[4] = {sx, sx + w, sy, sy + h};
    const float over[4] = {size.allocatedWidth, size.allocatedWidth, size.allocatedHeight,
                           size.allocatedHeight};
    float uv[4];
    for (int i = 0; i < 4; ++i) uv[i] = spans[i] / over[i];
    const float us[4] = {uv[0], uv[1], uv[0], uv[1]};
    const float vs[4] = {uv[2], uv[2], uv[3], uv[3]};

    float xs[4];
    float ys[4];
    for (int i = 0; i < 4; ++i) {
        xs[i] = px[i] * m11 + py[i] * m21 + desc.x;
        ys[i] = px[i] * m12 + py[i] * m22 + desc.y;
    }
    if (user) {
        const Matrix& u = desc.user;
        for (int i = 0; i < 4; ++i) {
            const float x = xs[i];
            const float y = ys[i];
            const float ux = x * u.m[0][0] + y * u.m[1][0] + u.m[3][0];
            const float uy = x * u.m[0][1] + y * u.m[1][1] + u.m[3][1];
            const float uw = x * u.m[0][3] + y * u.m[1][3] + u.m[3][3];
            xs[i] = uw != 0.0f && uw != 1.0f ? ux / uw : ux;
            ys[i] = uw != 0.0f && uw != 1.0f ? uy / uw : uy;
        }
    }
    for (int i = 0; i < 4; ++i) {
        corners[i] = Vertex{xs[i] - 0.5f, ys[i] - 0.5f, desc.colors[i].argb(), us[i], vs[i]};
    }
}

void SysRenderSprite::MethodSprite::execute() {
    SysRenderSprite::instance().append(*this);
}

bool SysRenderSprite::MethodSprite::describe(PictureDigest& digest) const {
    for (const Vertex& corner : corners) {
        digest.addFloat(corner.x);
        digest.addFloat(corner.y);
        digest.add(corner.color);
        digest.addFloat(corner.u);
        digest.addFloat(corner.v);
    }
    digest.add(stateWord);
    digest.add(shaderSet);
    // No texture: the white target, as the batch binds it.
    const RenderTarget* white = SysRender::instance().whiteTarget();
    digest.addTexture(texture ? texture : white ? white->getTarget() : nullptr);
    return true;
}

bool SysRenderSprite::init() {
    methods_ = &MethodBuffer<MethodSprite>::instance();
    if (!vertexBuffer_) {
        ResVertexBuffer* buffer = SysRender::instance().resourceSystem().createVertexBuffer();
        if (!buffer) return false;
        vertexBuffer_.reset(buffer);
        buffer->release();  // the creation's reference: ours is now held
    }
    begun_ = false;
    batchCount_ = 0;
    counter_ = 0;
    return true;
}

void SysRenderSprite::term() {
    releaseHeld();
    batchTexture_.reset();
    vertexBuffer_.reset();
    begun_ = false;
    batchCount_ = 0;
    counter_ = 0;
}

bool SysRenderSprite::draw(const SpriteDesc& desc, int viewport) {
    if (desc.kind > 15) return false;
    if (!methods_) methods_ = &MethodBuffer<MethodSprite>::instance();
    MethodSprite* method = methods_->get();
    if (!method) return false;
    method->set(desc);
    if (!hold(method->texture)) return false;
    const std::uint32_t order = static_cast<std::uint32_t>(desc.layer) << 12 | counter_;
    if (counter_ < kCounterMax) ++counter_;
    // A dropped sprite's hold stays to the frame's end, as a drawn one's.
    return SysRender::instance().pushMethod(desc.kind, viewport, order, method);
}

bool SysRenderSprite::hold(ResTexture* texture) {
    if (!texture) return true;
    // A frame's sprites use few textures, each many times: counting each
    // sprite would cost two locked instructions per sprite.
    const auto address = reinterpret_cast<std::uintptr_t>(texture);
    ResTexture*& slot = recent_[(address >> 4 ^ address >> 10) % std::size(recent_)];
    if (slot == texture) return true;
    try {
        held_.push_back(texture);
    } catch (const std::bad_alloc&) {
        return false;
    }
    texture->addRef();
    slot = texture;
    return true;
}

void SysRenderSprite::releaseHeld() {
    for (ResTexture* texture : held_) texture->release();
    held_.clear();
    std::fill(std::begin(recent_), std::end(recent_), nullptr);
}

void SysRenderSprite::append(const MethodSprite& sprite) {
    if (!vertexBuffer_) return;
    SysRender& render = SysRender::instance();
    ResTexture* texture = sprite.texture;
    if (!texture) {
        RenderTarget* white = render.whiteTarget();
        texture = white ? white->getTarget() : nullptr;
    }
    // Most sprites go on with the open batch: only a change calls out.
    if (!begun_ || sprite.shaderSet != batchShaderSet_ ||
        adjustStateWord(sprite.stateWord) != batchStateWord_) {
        beginBatch(render, sprite.stateWord, sprite.shaderSet);
    }
    if (texture != batchTexture_.get()) {
        flush(render);
        batchTexture_.reset(texture);
    }
    Vertex* out = vertexBuffer_->vertices().data() + batchCount_ * 6;
    for (int i = 0; i < 6; ++i) out[i] = sprite.corners[kQuadOrder[i]];
    if (++batchCount_ == kBatchSprites) flush(render);
}

void SysRenderSprite::beginBatch(SysRender& render, std::uint32_t stateWord,
                                 std::uint32_t shaderSet) {
    const std::uint32_t word = adjustStateWord(stateWord);
    if (!begun_ || shaderSet != batchShaderSet_ || word != batchStateWord_) {
        flush(render);
        batchShaderSet_ = shaderSet;
        SysShader& shaders = SysShader::instance();
        if (shaderSet != 0) {
            shaders.Select(shaderSet);
        } else if (render.currentShader() != render.defaultShader()) {
            shaders.activate(render.defaultShader());
        }
        if (!begun_ || word != batchStateWord_) {
            batchStateWord_ = word;
            render.ApplyStateFlags(word);
        }
    }
    if (!begun_) {
        if (ShaderBase* shader = render.currentShader()) shader->begin();
        RenderStates& states = SysShader::instance().states();
        states.setSamplerState(0, kSampAddressU, kAddressClamp);
        states.setSamplerState(0, kSampAddressV, kAddressClamp);
        states.apply();
        begun_ = true;
    }
}

void SysRenderSprite::flush(SysRender& render) {
    if (batchCount_ == 0) return;
    ShaderBase* shader = render.currentShader();
    GraphicsDevice* device = render.device();
    if (shader && device) {
        shader->setTexture(0, batchTexture_.get());
        shader->commit();
        device->drawTriangles(vertexBuffer_->vertices().first(batchCount_ * 6));
    }
    batchCount_ = 0;
}

void SysRenderSprite::endSpriteBatch() {
    counter_ = 0;
    if (!begun_) return;
    flush(SysRender::instance());
    RenderStates& states = SysShader::instance().states();
    states.setSamplerState(0, kSampAddressU, kAddressWrap);
    states.setSamplerState(0, kSampAddressV, kAddressWrap);
    states.apply();
    batchTexture_.reset();
    begun_ = false;
}

}  // namespace qel
