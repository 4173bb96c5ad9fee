#include "game/world/damage.h"

#include "game/world/chara_decorator.h"

void Damage::deleteEffect() {
    qel::ScriptObject* doomed = effect.get();
    effect.reset(nullptr);
    // A receiver that took the effect onto its chain owns it now.
    const auto* decorator = qel::classCast<CharaDecorator>(doomed);
    if (!doomed || (decorator && decorator->isTaken())) return;
    doomed->letGo();
    delete doomed;
}
