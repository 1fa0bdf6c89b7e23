/*
 * Maps state indexes to check states and back and picks the state after a click; every index
 * outside 1..3 becomes csNone, so 0 comes back as -1.
 */
#include "widgets/checkstate.h"

namespace widgets {

TCheckState CheckStateFromIndex(int stateIndex) {
  switch (stateIndex) {
    case 1: return csUnchecked;
    case 2: return csChecked;
    case 3: return csGrayed;
    default: return csNone;
  }
}

int StateIndexFromCheckState(TCheckState state) { return state == csNone ? -1 : int(state); }

TCheckState ToggleCheckState(TCheckState state, bool threeState) {
  switch (state) {
    case csUnchecked: return csChecked;
    case csChecked: return threeState ? csGrayed : csUnchecked;
    default: return csUnchecked;
  }
}

}  // namespace widgets
