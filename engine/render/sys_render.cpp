/*
 * Holds the frame's sorted and unsorted command queues, which producers fill through pushMethod or
 * queue. Each draw sorts, then runs the unsorted queue and then the sorted one. While running it
 * tracks pass, kind and whether the last command was a sprite, so that sprite batches and model
 * effects close at transitions. The render subsystems in parts_ are initialised in enum order and
 * terminated in kTermOrder. With tracking on, every command is first described into a
 * PictureDigest, and a permitted frame that changes nothing is dropped. endFrame returns per-frame
 * resources on either path.
 */
#include "engine/render/sys_render.h"

#include <atomic>

#include "engine/core/report.h"
#include "engine/gfx/graphics_device.h"
#include "engine/math/color.h"
#include "engine/render/data_only/data_only.h"
#include "engine/render/default_shader.h"
#include "engine/render/render_method.h"
#include "engine/render/render_states.h"
#include "engine/render/sprite_batch_end.h"
#include "engine/render/sys_camera.h"
#include "engine/render/sys_render_line.h"
#include "engine/render/sys_render_method.h"
#include "engine/render/sys_render_sprite.h"
#include "engine/render/sys_render_text.h"
#include "engine/render/sys_shader.h"
#include "engine/render/viewport.h"
#include "engine/resource/render_target.h"
#include "engine/resource/sys_resource.h"

namespace qel {
namespace {

std::atomic<bool> g_reportedNoViewport{false};

// Termination differs from the enum's init order: sprites go first and shaders last.
constexpr SysRender::Part kTermOrder[] = {SysRender::kSprites, SysRender::kText,
                                          SysRender::kLines,   SysRender::kModels,
                                          SysRender::kMethods, SysRender::kShaders};

}  // namespace

SysRender::SysRender() {
    parts_[kMethods] = &SysRenderMethod::instance();
    parts_[kSprites] = &SysRenderSprite::instance();
    parts_[kText] = &SysRenderText::instance();
    parts_[kLines] = &SysRenderLine::instance();
    // Sprite batches end through the sprite subsystem until setSpriteBatch replaces it.
    spriteBatch_ = &SysRenderSprite::instance();
    parts_[kModels] = &SysRenderModel::instance();
    parts_[kShaders] = &SysShader::instance();
}

SysRender::~SysRender() = default;

SysResource& SysRender::resourceSystem() const {
    // Without setResources, the program-wide resource subsystem is used.
    return resources_ ? *resources_ : SysResource::instance();
}

void SysRender::setSpriteBatch(SpriteBatchEnd* batch) {
    spriteBatch_ = batch ? batch : &SysRenderSprite::instance();
}

void SysRender::setDevice(GraphicsDevice* device) {
    device_ = device;
    // The shader subsystem's state cache writes to the same device.
    SysShader::instance().states().setDevice(device);
}

bool SysRender::init() {
    // Null parts are skipped; the first failure stops init, leaving earlier parts initialised.
    for (SysBase* part : parts_) {
        if (part && !part->init()) return false;
    }
    ShaderBase* shader = SysShader::instance().defaultShader();
    // A current shader still equal to the old default (both null on the first init) follows the
    // new default; one chosen through setCurrentShader stays.
    if (current_ == default_) current_ = shader;
    default_ = shader;

    // Created once and reused by later inits, but refilled white each time.
    if (!white_) white_ = resourceSystem().createRenderTarget(1, 1, PixelFormat::A8R8G8B8);
    if (!white_) return false;
    white_->colorFill(Color::WHITE.argb());

    RenderStates& states = SysShader::instance().states();
    // Baseline device states, flushed together by apply.
    states.setRenderState(kRsShadeMode, kShadeGouraud);
    states.setRenderState(kRsDitherEnable, 1);
    states.setStageTextureTimesDiffuse();
    states.setRenderState(kRsSpecularEnable, 1);
    states.setRenderState(kRsAmbient, 0);
    states.setSamplerState(0, kSampMipFilter, kFilterLinear);
    states.setSamplerState(0, kSampMinFilter, kFilterLinear);
    states.setSamplerState(0, kSampMagFilter, kFilterLinear);
    states.apply();
    return true;
}

void SysRender::term() {
    delete white_;
    white_ = nullptr;
    for (Part part : kTermOrder) {
        if (parts_[part]) parts_[part]->term();
    }
    // A stand-in for the sprites leaves the real one's holds.
    SysRenderSprite::instance().releaseHeld();
    current_ = nullptr;
    default_ = nullptr;
    sorted_.release();
    unsorted_.release();
}

bool SysRender::queue(std::uint32_t key, RenderMethod* method) {
    if (!method) return false;
    // Only the exact unsorted key goes to the unsorted queue; a failed push returns false.
    return (key == kUnsortedKey ? unsorted_ : sorted_).push(key, method);
}

bool SysRender::pushMethod(std::uint32_t kind, int viewport, std::uint32_t order,
                           RenderMethod* method) {
    std::uint32_t key = 0;
    // Fails for an empty slot or an index outside 0..48.
    if (!SysCamera::instance().viewportKeyOf(viewport, key)) {
        reportOnce(g_reportedNoViewport,
                   "render queue: a command for an empty or unknown viewport was dropped");
        return false;
    }
    // The unsorted key is left untouched so that queue still recognises it.
    if (key != kUnsortedKey) key |= kindBits(kind, order);
    return queue(key, method);
}

void SysRender::setTrackPictures(bool on) {
    // Turning tracking on forgets shown_, so shownPicture reports unknown until a tracked frame
    // has run.
    if (on && !tracking_) shown_ = 0;
    tracking_ = on;
}

std::uint64_t SysRender::shownPicture() const {
    // The remembered picture counts only while no texture content has changed since it was
    // recorded.
    if (shown_ != 0 && shownEpoch_ == ResTexture::contentEpoch()) return shown_;
    return ResTexture::unknownContent();
}

void SysRender::draw() {
    // Each allowKeeping covers exactly one draw.
    const bool mayKeep = keepAllowed_;
    keepAllowed_ = false;
    kept_ = false;
    // Sorting first makes describe walk the entries in the order run will execute them.
    sorted_.sort();
    if (tracking_) {
        describeFrame();
        if (mayKeep && digest_.changesNothing() &&
            digest_.backBuffer() == digest_.backBufferBefore()) {
            kept_ = true;
            // As after a frame run: the viewports that cleared once are done
            // with their clear, and the sprites' order counts from 0 again,
            // so the next frame's keys are those it would have had.
            for (Viewport* viewport : clearedOnce_) viewport->clearMode = 0;
            // Ending the batch also restarts the sprites' order counter.
            endSpriteBatch();
            endFrame();
            return;
        }
    }
    // The frame's clears wait for what is drawn over them: a target cleared
    // and then covered by an opaque picture is written once.
    if (device_) device_->holdClears(true);
    // Reset each frame: the first entry whose pass is not 4 sets the shader's pass mode.
    pass_ = 4;
    // The first entry only records its kind; nothing is ended before it.
    anyKind_ = false;
    afterSprite_ = false;
    run(unsorted_);
    // Between the queues, batches and effects close and the back buffer is the target again.
    endQueue();
    run(sorted_);
    endQueue();
    if (device_) device_->holdClears(false);
    if (tracking_) {
        digest_.commit();
        // A frame that could not describe every command leaves the back buffer unknown (0).
        shown_ = digest_.describedAll() ? digest_.backBuffer() : 0;
        shownEpoch_ = ResTexture::contentEpoch();
    }
    endFrame();
}

void SysRender::endFrame() {
    SysRenderSprite::instance().releaseHeld();
    sorted_.clear();
    unsorted_.clear();
    SysRenderModel::instance().commandCount = 0;
    SysRenderMethod::instance().resetAll();
}

void SysRender::describeFrame() {
    // The digest starts from what the back buffer is believed to hold.
    digest_.begin(shownPicture());
    clearedOnce_.clear();
    // Each queue starts on the back buffer, whole (endQueue).
    describe(unsorted_);
    describe(sorted_);
}

void SysRender::describe(const RenderQueue& queue) {
    // Context 0 for the back buffer as a whole.
    digest_.setTarget(nullptr, 0);
    for (const RenderQueue::Entry& entry : queue.entries()) {
        Viewport* viewport = nullptr;
        // Viewport commands are simulated here rather than asked to describe themselves.
        if (entry.method->appliesViewport(viewport)) {
            // As SysCamera::applyViewport: nothing without a device or shader.
            if (viewport && device_ && current_) describeViewport(*viewport);
            continue;
        }
        // Of the key, the pass and the kind set the shader's mode; the rest
        // only orders the commands, which the walk follows.
        if (entry.method->describe(digest_)) {
            // For example, pass 4 and kind 8 give mode 4 << 4 | 8 = 72.
            digest_.endCommand(keyPass(entry.key) << 4 | keyKind(entry.key));
        } else {
            // One command that cannot describe itself makes the frame's outcome unknown.
            digest_.unknownCommand();
        }
    }
}

void SysRender::describeViewport(Viewport& viewport) {
    // As Viewport::apply: a main target changes the device's target (a
    // target without its surface leaves all unknown); none keeps it.
    const Viewport::Rect& rect = viewport.rect;
    // The rectangle goes into the context, so one target drawn through different rectangles
    // describes differently.
    std::uint64_t context = PictureDigest::mix(rect.x, rect.y);
    context = PictureDigest::mix(PictureDigest::mix(context, rect.width), rect.height);
    if (const RenderTarget* main = viewport.getTarget(0)) {
        ResTarget* target = main->getTarget();
        if (!target->isBackBuffer() && !target->getSurface()) {
            digest_.unknownCommand();
            return;
        }
        // The back buffer is represented as a null target.
        digest_.setTarget(target->isBackBuffer() ? nullptr : target, context);
    } else {
        // Without a main target, the drawing target stays and only the context changes.
        digest_.setTarget(digest_.currentTarget(), context);
    }
    if (viewport.clearMode == 0) return;
    // A clear once is done with by the frame, run or kept.
    if (viewport.clearMode == 1) clearedOnce_.push_back(&viewport);
    // Depth and stencil clears alone leave the picture unchanged.
    if ((viewport.clearFlags & kClearTarget) == 0) return;
    // The clear covers the viewport's rectangle of the target the device
    // draws into.
    const ResTexture* drawn = digest_.currentTarget();
    const Surface* surface =
        drawn ? drawn->getSurface().get() : (device_ ? &device_->backBuffer() : nullptr);
    // An axis is covered when it starts at 0 and its size is 0 or reaches the side: x 0 with width
    // 0 on a side of 1280 covers it, while width 640 does not.
    const auto covers = [](std::uint32_t at, std::uint32_t size, int side) {
        return at == 0 && (size == 0 || size >= static_cast<std::uint32_t>(side));
    };
    const bool whole = surface && covers(rect.x, rect.width, surface->width()) &&
                       covers(rect.y, rect.height, surface->height());
    digest_.clear(whole, viewport.clearColors[0]);
    // Further targets are filled with their own colours; the back buffer in one of these slots
    // cannot be described.
    for (int i = 1; i < Viewport::kTargets; ++i) {
        if (const RenderTarget* further = viewport.getTarget(i)) {
            ResTarget* filled = further->getTarget();
            if (filled->isBackBuffer()) {
                digest_.unknownCommand();
            } else {
                digest_.fill(filled, viewport.clearColors[i]);
            }
        }
    }
}

void SysRender::run(const RenderQueue& queue) {
    for (const RenderQueue::Entry& entry : queue.entries()) {
        const std::uint32_t pass = keyPass(entry.key);
        // setPassMode is called only when the pass changes between consecutive entries.
        if (pass != pass_) {
            pass_ = pass;
            if (current_) current_->setPassMode(static_cast<int>(pass));
        }
        const std::uint32_t kind = keyKind(entry.key);
        if (!anyKind_ || kind != kind_) {
            if (anyKind_ && isSpriteKind(kind_)) endSpriteBatch();
            if (anyKind_ && isModelKind(kind_)) endModelEffect();
            kind_ = kind;
            anyKind_ = true;
        }
        const bool sprite = entry.method->isSprite();
        // A non-sprite command closes an open sprite batch even within the same kind.
        if (!sprite && afterSprite_) endSpriteBatch();
        entry.method->execute();
        afterSprite_ = sprite;
    }
}

void SysRender::endQueue() {
    endSpriteBatch();
    endModelEffect();
    if (current_) current_->end();
    // Null restores the back buffer as the device's target.
    if (device_) device_->setRenderTarget(nullptr);
}

void SysRender::endSpriteBatch() {
    if (spriteBatch_) spriteBatch_->endSpriteBatch();
    afterSprite_ = false;
}

void SysRender::endModelEffect() {
    SysRenderModel& models = SysRenderModel::instance();
    // Only a begun effect is ended, so a second call does nothing.
    if (!models.effectBegun) return;
    if (current_) current_->end();
    models.effectBegun = false;
}

void SysRender::onLostDevice() {
    // After a lost device the back buffer's content is unknown.
    shown_ = 0;
    for (SysBase* part : parts_) {
        if (part) part->onLostDevice();
    }
}

void SysRender::onResetDevice() {
    // Reset devices lose the content, so the white target is filled again.
    if (white_) white_->colorFill(Color::WHITE.argb());
    for (SysBase* part : parts_) {
        if (part) part->onResetDevice();
    }
}

void SysRender::setStateIfChanged(std::uint32_t state, std::uint32_t value) {
    // current_ must be non-null; ApplyStateFlags checks it before any call.
    if (current_->getRenderState(state) != value) current_->setRenderState(state, value);
}

void SysRender::ApplyStateFlags(std::uint32_t word) {
    if (!current_) return;
    // For example, word 0x2011 gives mode 1 with blending on, no depth test and no culling.
    const std::uint32_t mode = word & 15u;
    if (mode >= 1 && mode < kBlendModeCount) {
        setStateIfChanged(kRsAlphaBlendEnable, 1);
        setStateIfChanged(kRsSrcBlend, kBlendPairs[mode].source);
        setStateIfChanged(kRsDestBlend, kBlendPairs[mode].destination);
    } else {
        setStateIfChanged(kRsAlphaBlendEnable, 0);
    }
    setStateIfChanged(kRsZEnable, (word & 0x10u) ? 0 : 1);
    // These states are set to fixed values on every call, whatever the word says.
    setStateIfChanged(kRsZFunc, kCmpLessEqual);
    setStateIfChanged(kRsZWriteEnable, 1);
    setStateIfChanged(kRsAlphaTestEnable, 0);
    setStateIfChanged(kRsPointSpriteEnable, 0);
    setStateIfChanged(kRsFillMode, kFillSolid);
    setStateIfChanged(kRsLighting, (word & 0x200u) ? 0 : 1);
    setStateIfChanged(kRsCullMode, (word & 0x2000u) ? kCullNone : kCullCcw);

    RenderStates& states = SysShader::instance().states();
    const std::uint32_t filterBits = word & 0x18000u;
    // Both filter bits set leave sampler 0's filters as they are.
    if (filterBits != 0x18000u) {
        const std::uint32_t filter = filterBits == 0x8000u ? kFilterPoint : kFilterLinear;
        // Only the mip filter is compared; min and mag are written together with it.
        if (states.getSamplerState(0, kSampMipFilter) != filter) {
            states.setSamplerState(0, kSampMipFilter, filter);
            states.setSamplerState(0, kSampMinFilter, filter);
            states.setSamplerState(0, kSampMagFilter, filter);
        }
    }
    states.apply();
}

}  // namespace qel
