// What the turn benchmarks do to a floor, in the sample content's scripts:
// MakeHall() knocks the walls inside the floor down (48 x 28 cells of the
// floor tile given), PlaceMonsters(count) takes the monsters and the items
// off the floor and places count new monsters one to a cell where they may
// stand, and MONSTER_TURNS counts the monster turns the content plays.
#pragma once

namespace bench {

inline constexpr const char* kMonsterHall = R"lua(
    function MakeHall(tile)
        local d = C_GetDungeon()
        for x = 1, 48 do for y = 1, 28 do d:setTile(x, y, tile) end end
    end
    local monsterTurn = MonsterTurn
    MONSTER_TURNS = 0
    function MonsterTurn(npc)
        MONSTER_TURNS = MONSTER_TURNS + 1
        return monsterTurn(npc)
    end
    function PlaceMonsters(count)
        for _, kind in ipairs({1, 2}) do  -- the monsters and what they carried
            local node = C_GetObjectLinkType(kind)
            while node do
                node:getObj():kill()
                node = node:next()
            end
        end
        C_GetObjectManager():exeRemove()
        -- A cell is tried with a probe first, so no monster is made in vain.
        local probe = C_CreateNpc(1)
        local placed, tries = 0, 0
        while placed < count do
            tries = tries + 1
            if tries > 100000 then error("only " .. placed .. " monsters found room") end
            local x, y = C_GetRandI_0toN(50), C_GetRandI_0toN(30)
            if C_CheckMove(probe, x, y) then
                local npc = C_CreateNpc(1 + placed % 4)
                if not npc then error("no monster after " .. placed) end
                npc:setPos(x, y)
                placed = placed + 1
            end
        end
        probe:kill()
        C_GetObjectManager():exeRemove()
    end
)lua";

}  // namespace bench
