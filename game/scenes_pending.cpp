// Stand-ins for the scenes and stage rules that are not built yet: the other
// scenes keep their state as they are. Each is replaced, one by one,
// by the scene's own unit.
#include "game/scenes.h"
#include "game/play.h"
#include "game/game_state.h"
#include "game/resources.h"
#include "engine/sound/sound.h"

int32_t InnerAreaCarryOver;
int32_t GoalShown;
int32_t AreaSelectDrawCounter;
int32_t Effect50Slot;
int32_t CharacterPageCounter;

