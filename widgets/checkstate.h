#pragma once

// Check states of the check-box tree and their mapping to a node's state index.
namespace widgets {

enum TCheckState { csNone = 0, csUnchecked = 1, csChecked = 2, csGrayed = 3 };

// State index -1 and 0 show no box and read as csNone; 1..3 are the states.
TCheckState CheckStateFromIndex(int stateIndex);
// csNone is written as -1.
int StateIndexFromCheckState(TCheckState state);

// The state a click on the box leads to: unchecked -> checked; checked ->
// grayed in a three-state tree, else unchecked; anything else -> unchecked.
TCheckState ToggleCheckState(TCheckState state, bool threeState);

}  // namespace widgets
